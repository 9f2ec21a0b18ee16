/*
 * Fills a libargon2 context from Qt byte arrays and runs Argon2id version 1.3, producing length
 * bytes of output. The short overload passes an empty secret and empty associated data, which
 * become null pointers with zero length. Errors are split by cause: allocation and thread failures
 * throw runtime_error, and every other refusal throws invalid_argument. The async form hands a
 * closure over copies of its inputs to a worker thread and awaits the result.
 */
#include "crypto/argon2id.h"

#include "crypto/off_thread.h"

#include <argon2.h>
#include <stdexcept>
#include <string>

namespace keywell::crypto {

namespace {

uint8_t* bytes(const QByteArray& data) {
    // libargon2 takes non-const pointers but only reads these inputs (no ARGON2_FLAG_CLEAR_*).
    return data.isEmpty() ? nullptr
                          : reinterpret_cast<uint8_t*>(const_cast<char*>(data.constData()));
}

uint32_t size(const QByteArray& data) {
    return static_cast<uint32_t>(data.size());
}

} // namespace

QByteArray argon2id(const QByteArray& password, const QByteArray& salt, quint32 memoryKiB,
                    quint32 passes, quint32 lanes, int length) {
    return argon2id(password, salt, {}, {}, memoryKiB, passes, lanes, length);
}

QByteArray argon2id(const QByteArray& password, const QByteArray& salt, const QByteArray& secret,
                    const QByteArray& associatedData, quint32 memoryKiB, quint32 passes,
                    quint32 lanes, int length) {
    // A zero or negative length is refused here, before it can size the output buffer or be cast
    // to uint32_t.
    if (length < 1)
        throw std::invalid_argument("Argon2id needs an output length of at least one byte");
    QByteArray key(length, Qt::Uninitialized);
    argon2_context context{};
    context.out = reinterpret_cast<uint8_t*>(key.data());
    context.outlen = static_cast<uint32_t>(length);
    context.pwd = bytes(password);
    context.pwdlen = size(password);
    context.salt = bytes(salt);
    context.saltlen = size(salt);
    context.secret = bytes(secret);
    context.secretlen = size(secret);
    context.ad = bytes(associatedData);
    context.adlen = size(associatedData);
    context.t_cost = passes;
    context.m_cost = memoryKiB;
    context.lanes = lanes;
    // One thread per lane, so lanes also sets the parallelism; 4 lanes ask for 4 threads.
    context.threads = lanes;
    context.version = ARGON2_VERSION_13;
    context.flags = ARGON2_DEFAULT_FLAGS;
    const int status = argon2_ctx(&context, Argon2_id);
    if (status == ARGON2_MEMORY_ALLOCATION_ERROR || status == ARGON2_THREAD_FAIL)
        throw std::runtime_error(std::string("Argon2id failed: ") + argon2_error_message(status));
    if (status != ARGON2_OK)
        throw std::invalid_argument(std::string("Argon2id refused the parameters: ") +
                                    argon2_error_message(status));
    return key;
}

QCoro::Task<QByteArray> argon2idAsync(QByteArray password, QByteArray salt, quint32 memoryKiB,
                                      quint32 passes, quint32 lanes, int length) {
    // The closure captures by value, so the work carries its own copies of every input to the
    // worker thread.
    auto work = [password, salt, memoryKiB, passes, lanes, length] {
        return argon2id(password, salt, memoryKiB, passes, lanes, length);
    };
    QCoro::Task<QByteArray> task = detail::runOffThread<QByteArray>(std::move(work));
    co_return co_await std::move(task);
}

} // namespace keywell::crypto

// Another app's export file, as the importer reads it without a password: never crashes, a
// failure imports nothing, and every account it gives is one the app can show.
#include "engine/account_limits.h"
#include "engine/base32.h"
#include "transfer/import_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace keywell;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    transfer::detectFormat(bytes);
    const transfer::ImportResult result = transfer::readImport(bytes);
    if (result.error != transfer::ImportError::None && !result.accounts.empty())
        __builtin_trap();
    for (const OtpAccount& account : result.accounts) {
        if (!validSecret(account.secret) || accountProblem(account) != AccountProblem::None ||
            account.id.isEmpty() ||
            OtpAccount::fromJson(account.toJson()).toJson() != account.toJson())
            __builtin_trap();
    }
    return 0;
}

// parseGoogleMigration on any text, and on any payload wrapped in a link (an input starting with
// "P": the rest is the payload), so the fuzzer reaches the wire reader without having to find
// valid Base64 first.
#include "engine/base32.h"
#include "engine/google_migration.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace keywell;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString text;
    if (input.startsWith('P'))
        text = QStringLiteral("otpauth-migration://offline?data=") +
               QString::fromLatin1(input.mid(1).toBase64(QByteArray::Base64UrlEncoding |
                                                         QByteArray::OmitTrailingEquals));
    else
        text = QString::fromUtf8(input);
    for (const OtpAccount& account : parseGoogleMigration(text)) {
        if (account.secret.isEmpty() || account.period != 30 || account.id.isEmpty())
            __builtin_trap();
        if (base32Encode(base32Decode(account.secret)) != account.secret)
            __builtin_trap();
        if (OtpAccount::fromJson(account.toJson()) != account)
            __builtin_trap();
    }
    return 0;
}

// The shared profile file is written by any family app of the user.
#include "family/core/profile_file.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QMap<QString, QString> profile = keywell::readOlvaProfile(text);
    // Sharing what was read writes a file that reads back as its trimmed details.
    const QByteArray written = keywell::writeOlvaProfile(profile, 1'700'000'000'000);
    const QMap<QString, QString> again = keywell::readOlvaProfile(written);
    if (again.value(QStringLiteral("_by")) != QLatin1String("authenticator"))
        __builtin_trap();
    for (const QString& key : keywell::olvaProfileKeys()) {
        if (again.value(key) != profile.value(key).trimmed())
            __builtin_trap();
    }
    return 0;
}

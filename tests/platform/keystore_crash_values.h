#pragma once

#include <QString>
#include <optional>

namespace keywell::test {

constexpr int crashKeyCount = 4;

inline QString crashKey(int index) {
    return QStringLiteral("crash.%1").arg(index);
}

// The n-th value the crash writer writes: its number, then a filler that depends on it, long
// enough that a write takes a while.
inline QString crashValue(qint64 n) {
    return QStringLiteral("%1:").arg(n) +
           QString(static_cast<int>(3000 + n % 1000), QChar(u'a' + static_cast<int>(n % 26)));
}

// The number of a value the writer wrote, or none when the text is not one of its values.
inline std::optional<qint64> crashValueNumber(const QString& value) {
    bool ok = false;
    const qint64 n = value.section(u':', 0, 0).toLongLong(&ok);
    if (!ok || n < 0 || crashValue(n) != value)
        return std::nullopt;
    return n;
}

} // namespace keywell::test

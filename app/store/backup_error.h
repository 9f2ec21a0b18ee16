#pragma once

#include <QString>
#include <stdexcept>

namespace keywell {

// The one failure a backup reports in words; the caller translates message() and shows it.
class BackupError : public std::runtime_error {
public:
    explicit BackupError(const QString& message)
        : std::runtime_error(message.toStdString()), _message(message) {}

    const QString& message() const { return _message; }

    static inline const QString shortPassword =
        QStringLiteral("Use a password of at least 8 characters.");
    static inline const QString notABackup =
        QStringLiteral("This is not a TAVERO Authenticator backup file.");
    static inline const QString wrongPassword =
        QStringLiteral("Wrong password, or the file has been changed.");

private:
    QString _message;
};

} // namespace keywell

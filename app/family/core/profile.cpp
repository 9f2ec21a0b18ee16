/*
 * Locates the per-user shared profile, reads it under a size cap, and writes it through a durable
 * file replacement. shareOlvaProfile then reports how many other registry apps can read it, or 0
 * after a failed write.
 */
#include "family/core/profile.h"

#include "engine/clock.h"
#include "family/core/registry.h"
#include "platform/durable_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace keywell {

std::optional<QString> olvaProfilePath() {
#ifdef Q_OS_WIN
    const QString appData = qEnvironmentVariable("APPDATA");
    if (appData.isEmpty())
        return std::nullopt;
    return appData + QStringLiteral("\\TAVERO\\profile.json");
#else
    // For example, XDG_CONFIG_HOME set to "cfg" is relative and falls back to $HOME/.config.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG base-directory rules ignore a relative value.
    if (config.isEmpty() || QDir::isRelativePath(config)) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty())
            return std::nullopt;
        config = home + QStringLiteral("/.config");
    }
    return config + QStringLiteral("/TAVERO/profile.json");
#endif
}

QMap<QString, QString> loadOlvaProfile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Read no more than the limit: a larger file reads as empty without being loaded whole.
    const QByteArray text = file.read(olvaProfileMaxBytes + 1);
    // One byte more than the limit is asked for: a file of exactly 1 MiB is parsed, while one byte
    // over returns empty.
    if (text.size() > olvaProfileMaxBytes)
        return {};
    return readOlvaProfile(text);
}

QCoro::Task<QMap<QString, QString>> loadOlvaProfile() {
    const std::optional<QString> path = olvaProfilePath();
    if (!path)
        co_return QMap<QString, QString>();
    co_return loadOlvaProfile(*path);
}

bool writeOlvaProfileFile(const QString& path, const QMap<QString, QString>& details) {
    const QFileInfo info(path);
    // The parent folders are created first; if that fails, nothing is written.
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    // Personal details: this user only, from the moment the file exists.
    return bool(replaceFileDurably(path, writeOlvaProfile(details, Clock::current().nowMillis())));
}

QCoro::Task<int> shareOlvaProfile(QMap<QString, QString> details) {
    const std::optional<QString> path = olvaProfilePath();
    // With no known path, nothing is written and the count is still given.
    if (path && !writeOlvaProfileFile(*path, details))
        co_return 0;
    // The registry in force minus this app: with five apps listed, this gives 4.
    co_return int(olvaApps().size()) - 1;
}

} // namespace keywell

#include "platform/ini_preferences.h"

#include "platform/app_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QVariant>

namespace keywell {

namespace {

bool keptAsItself(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

QString escapeKey(const QString& key) {
    static const char hexDigits[] = "0123456789abcdef";
    QString escaped;
    for (const char c : key.toUtf8()) {
        if (keptAsItself(c)) {
            escaped.append(QLatin1Char(c));
        } else {
            const auto byte = static_cast<unsigned char>(c);
            escaped.append(QLatin1Char('~'));
            escaped.append(QLatin1Char(hexDigits[byte >> 4]));
            escaped.append(QLatin1Char(hexDigits[byte & 0x0F]));
        }
    }
    return escaped;
}

int hexValue(QChar c) {
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    return -1;
}

std::optional<QString> unescapeKey(const QString& stored) {
    QByteArray utf8;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QChar c = stored.at(i);
        if (c == u'~') {
            if (i + 2 >= stored.size())
                return std::nullopt;
            const int high = hexValue(stored.at(i + 1));
            const int low = hexValue(stored.at(i + 2));
            if (high < 0 || low < 0)
                return std::nullopt;
            utf8.append(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (c.unicode() < 128 && keptAsItself(static_cast<char>(c.unicode()))) {
            utf8.append(static_cast<char>(c.unicode()));
        } else {
            return std::nullopt;
        }
    }
    return QString::fromUtf8(utf8);
}

} // namespace

IniPreferences::IniPreferences(const QString& filePath)
    : _settings(filePath, QSettings::IniFormat) {}

std::optional<QString> IniPreferences::text(const QString& key) const {
    const QVariant value = _settings.value(escapeKey(key));
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> IniPreferences::integer(const QString& key) const {
    const std::optional<QString> stored = text(key);
    if (!stored)
        return std::nullopt;
    bool ok = false;
    const qint64 value = stored->toLongLong(&ok);
    // Only the exact form setInteger writes: no spaces, no plus sign, no leading zeros.
    if (!ok || QString::number(value) != *stored)
        return std::nullopt;
    return value;
}

void IniPreferences::setText(const QString& key, const QString& value) {
    _settings.setValue(escapeKey(key), value);
    save();
}

void IniPreferences::setInteger(const QString& key, qint64 value) {
    _settings.setValue(escapeKey(key), QString::number(value));
    save();
}

void IniPreferences::remove(const QString& key) {
    _settings.remove(escapeKey(key));
    save();
}

QStringList IniPreferences::keys() const {
    QStringList keys;
    for (const QString& stored : _settings.allKeys()) {
        if (const std::optional<QString> key = unescapeKey(stored))
            keys.append(*key);
    }
    return keys;
}

void IniPreferences::save() {
    // QSettings writes through a temporary file and a rename, so a crash keeps the old file.
    QDir().mkpath(QFileInfo(_settings.fileName()).absolutePath());
    _settings.sync();
    _lastWriteSucceeded = _settings.status() == QSettings::NoError;
}

namespace {

std::unique_ptr<Preferences>& sharedPreferences() {
    static std::unique_ptr<Preferences> preferences;
    return preferences;
}

} // namespace

Preferences& Preferences::instance() {
    std::unique_ptr<Preferences>& shared = sharedPreferences();
    if (!shared)
        shared =
            std::make_unique<IniPreferences>(settingsFolder() + QStringLiteral("/settings.ini"));
    return *shared;
}

void Preferences::setInstance(std::unique_ptr<Preferences> preferences) {
    sharedPreferences() = std::move(preferences);
}

} // namespace keywell

#include "platform/ini_preferences.h"

#include "platform/app_paths.h"
#include "platform/durable_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>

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

// A file beyond this is not a preferences file of ours: it is not read (nor replaced).
constexpr qint64 maxFileBytes = 16 * 1024 * 1024;
const QString generalGroup = QStringLiteral("General");

bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A key as QSettings writes it in an INI file: "%XX" and "%UXXXX" for characters outside letters,
// digits, "_", "-" and "."; "\" for the group separator "/".
std::optional<QString> iniUnescapedKey(QStringView stored) {
    QString key;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QChar c = stored.at(i);
        if (c == u'\\') {
            key.append(u'/');
        } else if (c == u'%') {
            const bool wide = i + 1 < stored.size() && stored.at(i + 1) == u'U';
            const qsizetype digits = wide ? 4 : 2;
            const qsizetype from = i + 1 + (wide ? 1 : 0);
            if (from + digits > stored.size())
                return std::nullopt;
            bool ok = false;
            const uint code = stored.mid(from, digits).toUInt(&ok, 16);
            if (!ok)
                return std::nullopt;
            key.append(QChar(char16_t(code)));
            i = from + digits - 1;
        } else {
            key.append(c);
        }
    }
    return key;
}

// The character a one-letter C escape stands for (backslash-n is a line feed), or 0 for another
// letter.
char16_t controlEscape(char16_t letter) {
    constexpr std::pair<char16_t, char16_t> escapes[] = {
        {u'a', u'\a'}, {u'b', u'\b'}, {u'f', u'\f'}, {u'n', u'\n'},
        {u'r', u'\r'}, {u't', u'\t'}, {u'v', u'\v'},
    };
    for (const auto& [escape, character] : escapes)
        if (escape == letter)
            return character;
    return 0;
}

// A value as QSettings writes it: quoted or not, with C-like escapes, ";" starting a comment
// outside quotes, and "@" marking a typed value ("@@" for a text that starts with "@"). Only
// texts are read; a list (a "," outside quotes) or another type is none.
std::optional<QString> iniUnescapedText(QStringView stored) {
    stored = stored.trimmed();
    QString text;
    bool quoted = false;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QChar c = stored.at(i);
        if (c == u'"') {
            quoted = !quoted;
        } else if (c == u'\\') {
            if (++i >= stored.size())
                break;
            const char16_t e = stored.at(i).unicode();
            if (const char16_t plain = controlEscape(e)) {
                text.append(QChar(plain));
                continue;
            }
            switch (e) {
            case u'x': {
                uint code = 0;
                while (i + 1 < stored.size() && isHexDigit(stored.at(i + 1).unicode())) {
                    code = code * 16 + uint(QString(stored.at(++i)).toUInt(nullptr, 16));
                    if (code > 0xFFFF)
                        return std::nullopt;
                }
                text.append(QChar(char16_t(code)));
                break;
            }
            default:
                if (e >= u'0' && e <= u'7') {
                    uint code = e - u'0';
                    while (i + 1 < stored.size() && stored.at(i + 1) >= u'0' &&
                           stored.at(i + 1) <= u'7') {
                        code = code * 8 + (stored.at(++i).unicode() - u'0');
                        if (code > 0xFFFF)
                            return std::nullopt;
                    }
                    text.append(QChar(char16_t(code)));
                } else {
                    text.append(QChar(e)); // \" \' \\ \? and any other: the character itself
                }
            }
        } else if (!quoted && c == u';') {
            break;
        } else if (!quoted && c == u',') {
            return std::nullopt;
        } else {
            text.append(c);
        }
    }
    if (!text.startsWith(u'@'))
        return text;
    if (text.startsWith(QStringLiteral("@@")))
        return text.mid(1);
    if (text.startsWith(QStringLiteral("@String(")) && text.endsWith(u')'))
        return text.mid(8, text.size() - 9);
    return std::nullopt;
}

// A text as QSettings reads it back exactly: always quoted, so no character outside needs care.
QString iniQuotedText(const QString& value) {
    static const char hexDigits[] = "0123456789abcdef";
    QString quoted = QStringLiteral("\"");
    if (value.startsWith(u'@'))
        quoted.append(u'@');
    // A "\x" escape takes every hex digit that follows, so those are escaped too.
    bool afterHexEscape = false;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        const bool control = u < 0x20 || u == 0x7F;
        if (control || (afterHexEscape && isHexDigit(u))) {
            if (u == u'\n' && !afterHexEscape) {
                quoted.append(QStringLiteral("\\n"));
            } else if (u == u'\r' && !afterHexEscape) {
                quoted.append(QStringLiteral("\\r"));
            } else if (u == u'\t' && !afterHexEscape) {
                quoted.append(QStringLiteral("\\t"));
            } else {
                quoted.append(QStringLiteral("\\x"));
                for (int shift = 12; shift >= 0; shift -= 4) {
                    if ((u >> shift) != 0 || shift == 0)
                        quoted.append(QLatin1Char(hexDigits[(u >> shift) & 0xF]));
                }
                afterHexEscape = true;
                continue;
            }
        } else if (u == u'\\' || u == u'"') {
            quoted.append(u'\\');
            quoted.append(c);
        } else {
            quoted.append(c);
        }
        afterHexEscape = false;
    }
    quoted.append(u'"');
    return quoted;
}

QByteArray formatIni(const QMap<QString, QString>& values, const QStringList& keptEntries,
                     const QStringList& keptGroups) {
    QString text;
    if (!values.isEmpty() || !keptEntries.isEmpty()) {
        text += QStringLiteral("[General]\n");
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            // Escaped keys hold only letters, digits, ".", "_", "-" and "~"; QSettings writes "~"
            // as "%7E".
            QString key = it.key();
            key.replace(u'~', QStringLiteral("%7E"));
            text += key + u'=' + iniQuotedText(it.value()) + u'\n';
        }
        for (const QString& line : keptEntries)
            text += line + u'\n';
    }
    for (const QString& line : keptGroups)
        text += line + u'\n';
    return text.toUtf8();
}

QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

} // namespace

IniPreferences::IniPreferences(const QString& filePath) : _path(filePath) {
    // Settings of earlier versions were readable by everyone: the folder and the file become the
    // user's own (where they cannot, as on a read-only disk, they are still read).
    const QString folder = folderOf(_path);
    if (QFileInfo(folder).isDir())
        QFile::setPermissions(folder, ownerOnlyFile | QFileDevice::ExeOwner);
    const QFileInfo file(_path);
    if (file.isFile() && !file.isSymLink() && (file.permissions() & ~ownerOnlyFile) != 0)
        QFile::setPermissions(_path, file.permissions() & ownerOnlyFile);
    _load();
}

void IniPreferences::_load() {
    QFile file(_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.read(maxFileBytes + 1);
    if (bytes.size() > maxFileBytes) {
        // Not ours to read or to replace: set aside whole, and start from the defaults.
        file.close();
        QFile::rename(_path, _path + QStringLiteral(".unreadable"));
        return;
    }
    bool inGeneral = true; // entries before any group header belong to it
    for (QString line : QString::fromUtf8(bytes).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            inGeneral = trimmed.mid(1, trimmed.size() - 2) == generalGroup;
            if (!inGeneral)
                _keptGroups.append(line);
            continue;
        }
        if (!inGeneral) {
            if (!trimmed.isEmpty())
                _keptGroups.append(line);
            continue;
        }
        if (trimmed.isEmpty() || trimmed.startsWith(u';'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        const std::optional<QString> key =
            equals > 0 ? iniUnescapedKey(QStringView(line).left(equals).trimmed()) : std::nullopt;
        const std::optional<QString> value =
            key && unescapeKey(*key) ? iniUnescapedText(QStringView(line).mid(equals + 1))
                                     : std::nullopt;
        if (value)
            _values.insert(*key, *value);
        else
            _keptEntries.append(line);
    }
}

std::optional<QString> IniPreferences::text(const QString& key) const {
    const auto found = _values.constFind(escapeKey(key));
    if (found == _values.cend())
        return std::nullopt;
    return *found;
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

bool IniPreferences::setText(const QString& key, const QString& value) {
    // The same value again (a clock offset on every poll) costs no write.
    if (const auto stored = _values.constFind(escapeKey(key));
        stored != _values.cend() && *stored == value && _lastWriteSucceeded)
        return true;
    QMap<QString, QString> values = _values;
    values.insert(escapeKey(key), value);
    return _save(values);
}

bool IniPreferences::setInteger(const QString& key, qint64 value) {
    return setText(key, QString::number(value));
}

bool IniPreferences::remove(const QString& key) {
    if (!_values.contains(escapeKey(key)))
        return true;
    QMap<QString, QString> values = _values;
    values.remove(escapeKey(key));
    return _save(values);
}

QStringList IniPreferences::keys() const {
    QStringList keys;
    for (auto it = _values.cbegin(); it != _values.cend(); ++it) {
        if (const std::optional<QString> key = unescapeKey(it.key()))
            keys.append(*key);
    }
    return keys;
}

bool IniPreferences::_save(const QMap<QString, QString>& values) {
    // The folder is the user's own from the moment it exists.
    const QString folder = folderOf(_path);
    _lastWriteSucceeded = (QFileInfo(folder).isDir() ||
                           (QDir().mkpath(QFileInfo(folder).absolutePath()) &&
                            QDir().mkdir(folder, ownerOnlyFile | QFileDevice::ExeOwner))) &&
                          replaceFileDurably(_path, formatIni(values, _keptEntries, _keptGroups));
    // Memory follows the file: a change that was not written is not kept.
    if (_lastWriteSucceeded)
        _values = values;
    return _lastWriteSucceeded;
}

std::unique_ptr<Preferences> Preferences::makeDefault() {
    return std::make_unique<IniPreferences>(settingsFolder() + QStringLiteral("/settings.ini"));
}

} // namespace keywell

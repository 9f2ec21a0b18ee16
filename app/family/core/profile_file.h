#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace keywell {

// The nine detail keys of the shared profile, in the order this app writes them.
const QStringList& olvaProfileKeys();

// The longest profile file that is read; a longer one reads as an empty profile. Real ones are
// a few hundred bytes.
inline constexpr qint64 olvaProfileMaxBytes = 1 << 20;

// The entries of a profile file's text: every member of its JSON object, keys and values in
// their text form (a number becomes its decimal text, a nested value its JSON text). Empty for
// anything else: not UTF-8, not JSON, not an object, over the size or nesting limits.
QMap<QString, QString> readOlvaProfile(const QByteArray& text);

// The profile file this app writes for the details: each key of olvaProfileKeys in order whose
// trimmed value is not empty, then "_at" (nowMillis as decimal text) and "_by" "authenticator".
// Every other key of the details is dropped.
QByteArray writeOlvaProfile(const QMap<QString, QString>& details, qint64 nowMillis);

} // namespace keywell

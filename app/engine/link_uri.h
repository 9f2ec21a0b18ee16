#pragma once

#include <QHash>
#include <QString>
#include <optional>

namespace keywell {

// The parts of a link that setup and migration links use, still percent-encoded. Our own small
// reader (RFC 3986 shape) so that the decoding rules of these links are exactly ours: "+" is a
// "+" in the path but a space in the query, and escapes must form valid UTF-8.
struct LinkUri {
    QString scheme; // lower case
    QString host;   // as written; empty without an authority
    QString path;   // raw, starting with "/" when there is an authority
    QString query;  // raw, without "?"; empty when absent
};

// Splits a link into its parts; none when it has no valid scheme, a bad port or a malformed
// percent-escape (a "%" not followed by two hex digits). The fragment is dropped. Characters
// that RFC 3986 would want escaped (spaces, non-ASCII letters) are taken as they are, as
// hand-made setup links often carry them.
std::optional<LinkUri> parseLinkUri(const QString& text);

// Percent-decodes a raw part as UTF-8; with plusIsSpace (form decoding) a "+" becomes a space
// first. None for a malformed escape or bytes that are not valid UTF-8.
std::optional<QString> percentDecode(QStringView raw, bool plusIsSpace);

// The form-decoded query parameters; where a key repeats, the last value counts. A pair without
// "=" has the empty value. None when any key or value fails to decode.
std::optional<QHash<QString, QString>> queryParameters(QStringView rawQuery);

} // namespace keywell

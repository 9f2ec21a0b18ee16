/*
 * Splits setup links into their raw parts and decodes those parts on request. parseLinkUri checks
 * every escape before the fragment once, so later percentDecode calls on its parts can fail only
 * on bytes that are not valid UTF-8. queryParameters runs percentDecode in form mode on each pair.
 * Both share hexValue, and decoded bytes pass through decodeUtf8Strict.
 */
#include "engine/link_uri.h"

#include "engine/utf8.h"

namespace keywell {

namespace {

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

int hexValue(QChar c) {
    if (isDigit(c))
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

bool wellFormedEscapes(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%')
            continue;
        // Both i + 1 and i + 2 must lie inside the text: "%4" at the end fails, as does "%%41",
        // since the second "%" is not a hex digit.
        if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0)
            return false;
        i += 2;
    }
    return true;
}

} // namespace

std::optional<LinkUri> parseLinkUri(const QString& text) {
    const qsizetype colon = text.indexOf(u':');
    // colon is -1 without any colon and 0 for an empty scheme; both are refused, as is a first
    // character that is not a letter.
    if (colon <= 0 || !isAsciiLetter(text[0]))
        return std::nullopt;
    for (qsizetype i = 1; i < colon; ++i) {
        const QChar c = text[i];
        if (!isAsciiLetter(c) && !isDigit(c) && c != u'+' && c != u'-' && c != u'.')
            return std::nullopt;
    }
    LinkUri uri;
    uri.scheme = text.left(colon).toLower();

    QStringView rest = QStringView(text).mid(colon + 1);
    // The fragment is cut before the escape check, so a bad escape after "#" does not reject the
    // link.
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0)
        rest = rest.left(hash);
    if (!wellFormedEscapes(rest))
        return std::nullopt;
    const qsizetype question = rest.indexOf(u'?');
    if (question >= 0) {
        uri.query = rest.mid(question + 1).toString();
        rest = rest.left(question);
    }
    if (rest.startsWith(u"//")) {
        rest = rest.mid(2);
        qsizetype slash = rest.indexOf(u'/');
        if (slash < 0)
            slash = rest.size();
        QStringView authority = rest.left(slash);
        rest = rest.mid(slash);
        const qsizetype at = authority.lastIndexOf(u'@');
        if (at >= 0)
            authority = authority.mid(at + 1);
        // A port follows the last ":" unless it sits inside an IPv6 literal.
        const qsizetype portColon = authority.lastIndexOf(u':');
        // In "[::1]:8080" the last "]" (4) comes before the last ":" (5), so 8080 is the port; in
        // "[::1]" it comes after, so nothing is cut. An empty port, as in "host:", passes the
        // digit loop and is cut too.
        if (portColon >= 0 && authority.lastIndexOf(u']') < portColon) {
            for (QChar c : authority.mid(portColon + 1))
                if (!isDigit(c))
                    return std::nullopt;
            authority = authority.left(portColon);
        }
        uri.host = authority.toString();
    }
    uri.path = rest.toString();
    return uri;
}

std::optional<QString> percentDecode(QStringView raw, bool plusIsSpace) {
    // With nothing to decode the text comes back unchanged and unchecked, since it is already a
    // QString.
    if (!raw.contains(u'%') && !(plusIsSpace && raw.contains(u'+')))
        return raw.toString();
    QByteArray bytes;
    bytes.reserve(raw.size());
    qsizetype plainStart = 0;
    // Plain runs are re-encoded as UTF-8 and joined with the escaped bytes: "caf%C3%A9" becomes
    // "caf" plus C3 A9 and decodes to "café", while a lone "%FF" fails at decodeUtf8Strict.
    const auto flushPlain = [&](qsizetype end) {
        bytes.append(raw.mid(plainStart, end - plainStart).toUtf8());
    };
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == u'+' && plusIsSpace) {
            flushPlain(i);
            bytes.append(' ');
            plainStart = i + 1;
        } else if (c == u'%') {
            if (i + 2 >= raw.size())
                return std::nullopt;
            const int high = hexValue(raw[i + 1]);
            const int low = hexValue(raw[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            flushPlain(i);
            bytes.append(static_cast<char>(high * 16 + low));
            i += 2;
            plainStart = i + 1;
        }
    }
    flushPlain(raw.size());
    return decodeUtf8Strict(bytes);
}

std::optional<QHash<QString, QString>> queryParameters(QStringView rawQuery) {
    QHash<QString, QString> parameters;
    if (rawQuery.isEmpty())
        return parameters;
    // Empty pairs from "a=1&&b=2" or a trailing "&" are skipped; a pair splits at its first "=",
    // so "a=b=c" gives key "a" and value "b=c".
    for (QStringView pair : rawQuery.split(u'&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf(u'=');
        const auto key = percentDecode(equals < 0 ? pair : pair.left(equals), true);
        const auto value = percentDecode(equals < 0 ? QStringView() : pair.mid(equals + 1), true);
        if (!key || !value)
            return std::nullopt;
        parameters.insert(*key, *value);
    }
    return parameters;
}

} // namespace keywell

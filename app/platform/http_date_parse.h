#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace keywell {

// Reads the value of an HTTP "Date" header in the IMF-fixdate form ("Sun, 06 Nov 1994 08:49:37
// GMT"). The weekday and zone are ignored; the older RFC 850 and asctime forms are not read.
class HttpDateParse {
public:
    // The UTC date-time of the first "D[D] Mon YYYY HH:MM:SS" in text, or none. Month names are
    // accepted in any letter case, since some servers and proxies upper-case them.
    static std::optional<QDateTime> tryParse(const QString& text);
};

} // namespace keywell

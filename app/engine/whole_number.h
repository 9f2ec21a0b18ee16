#pragma once

#include <QStringView>
#include <optional>

namespace keywell {

// Decimal digits with an optional sign; anything else (blanks, an empty text, a fraction) or a
// value beyond 64 bits is none.
std::optional<qint64> wholeNumber(QStringView text);

} // namespace keywell

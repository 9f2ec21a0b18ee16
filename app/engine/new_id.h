#pragma once

#include <QString>

namespace keywell {

// A new account identifier: the current time in microseconds in base 36, followed by a 20-bit
// random number in base 36. Identifiers are only compared for equality; their length varies.
QString newId();

} // namespace keywell

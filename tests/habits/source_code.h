#pragma once

#include <QString>

namespace habits {

// The source with comments, string literals and character literals blanked out (line breaks
// kept), so only code is examined.
QString codeOnly(const QString& source);

} // namespace habits

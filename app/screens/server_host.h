#pragma once

#include <QString>

namespace keywell {

// The host part of a pairing's server, as the approvals screen names it; the whole text when it
// cannot be read as a URI with a host.
QString serverHost(const QString& server);

} // namespace keywell

#pragma once

#include <QString>

namespace keywell {

// The maker web service's base URL: the one fixed at build time, or KEYWELL_SERVICE_URL from the
// environment when it is https or http to this machine; an origin without a trailing slash.
// QtCore only, so that the family documents (and keywell-cli) name the service's pages without
// the network library.
QString serviceBaseUrl();
// The base URL for a KEYWELL_SERVICE_URL value (empty: none); an unusable one is ignored with a
// warning.
QString serviceBaseUrlFrom(const QString& fromEnvironment);

} // namespace keywell

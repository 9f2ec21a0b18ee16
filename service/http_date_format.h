#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace keywell::service {

// The IMF-fixdate form of an HTTP "Date" header ("Sun, 06 Nov 1994 08:49:37 GMT"): English
// names and GMT whatever the machine's locale and zone.
QByteArray formatHttpDate(qint64 millisSinceEpoch);

} // namespace keywell::service

#pragma once

#include <QString>

namespace keywell {

// Whether a host names this machine by its address: 127.0.0.0/8, ::1, or ::ffff:127.x.y.z,
// written in any form a URL's host takes ("127.1", "0x7f.0.0.1", "0:0:0:0:0:0:0:1"). Names,
// "localhost" among them, are not addresses and give false. QtCore only, so that a program
// that never opens a connection need not load the network library to check an address.
bool isLoopbackHost(const QString& host);

} // namespace keywell

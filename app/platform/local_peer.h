#pragma once

// Who runs the process at the other end of a local socket. Kept free of Qt so the Windows half
// can be checked with the Windows headers alone.

#include <cstdint>
#include <optional>
#include <string>

namespace keywell {

// The user this process runs as, as text: the user id on Linux ("1000"), the user's SID on
// Windows ("S-1-5-21-…"). Two processes of the same user give the same text; empty when the
// system cannot tell.
std::string currentLocalUser();

// The user running the process that serves a connected local socket (a Unix socket's
// descriptor, a named pipe's handle), in the same form, or none when the system cannot tell.
std::optional<std::string> localPeerUser(std::intptr_t descriptor);

} // namespace keywell

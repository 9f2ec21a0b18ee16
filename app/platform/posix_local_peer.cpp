#include "platform/local_peer.h"

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace keywell {

std::string currentLocalUser() {
    return std::to_string(::geteuid());
}

std::optional<std::string> localPeerUser(std::intptr_t descriptor) {
#ifdef SO_PEERCRED
    // The credentials the listening process had when it called listen(), kept by the kernel.
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return std::nullopt;
    return std::to_string(credentials.uid);
#else
    uid_t user = 0;
    gid_t group = 0;
    if (::getpeereid(int(descriptor), &user, &group) != 0)
        return std::nullopt;
    return std::to_string(user);
#endif
}

} // namespace keywell

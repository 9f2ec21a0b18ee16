// Links the Windows half of the local peer check into a program, so a missing system library
// shows on Linux too.
#include "platform/local_peer.h"

int main() {
    return keywell::currentLocalUser().empty() && !keywell::localPeerUser(0) ? 1 : 0;
}

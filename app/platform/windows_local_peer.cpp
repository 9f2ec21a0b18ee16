#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00 // GetNamedPipeServerProcessId: Windows Vista and later
#endif

#include "platform/local_peer.h"

#include <memory>
#include <vector>
#include <windows.h>
// After windows.h, whose declarations it needs.
#include <sddl.h>

namespace keywell {

namespace {

struct CloseHandleOnExit {
    void operator()(HANDLE handle) const {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};
using OwnedHandle = std::unique_ptr<void, CloseHandleOnExit>;

// The SID, as text, of the user whose token the process carries.
std::optional<std::string> userOfProcess(HANDLE process) {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &rawToken))
        return std::nullopt;
    const OwnedHandle token(rawToken);
    DWORD size = 0;
    GetTokenInformation(rawToken, TokenUser, nullptr, 0, &size);
    if (size == 0)
        return std::nullopt;
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(rawToken, TokenUser, buffer.data(), size, &size))
        return std::nullopt;
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    LPSTR text = nullptr;
    if (!ConvertSidToStringSidA(user->User.Sid, &text))
        return std::nullopt;
    std::string sid(text);
    LocalFree(text);
    return sid;
}

} // namespace

std::string currentLocalUser() {
    return userOfProcess(GetCurrentProcess()).value_or(std::string());
}

std::optional<std::string> localPeerUser(std::intptr_t descriptor) {
    // The process that created the pipe's server end; a process of another user cannot be
    // opened for its token at all, which answers the question too.
    ULONG serverProcess = 0;
    if (!GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(descriptor), &serverProcess))
        return std::nullopt;
    const OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, serverProcess));
    if (!process)
        return std::nullopt;
    return userOfProcess(process.get());
}

} // namespace keywell

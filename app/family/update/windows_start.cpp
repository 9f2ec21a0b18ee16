#include "family/update/windows_start.h"

#ifdef _WIN32

#include <string>
#include <windows.h>

namespace keywell::windows {

namespace {

// One argument as CommandLineToArgvW reads it back: quoted when needed, backslashes before a
// quote doubled.
void appendArgument(std::wstring& line, const wchar_t* argument) {
    const std::wstring text(argument);
    if (!line.empty())
        line += L' ';
    if (!text.empty() && text.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += text;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

} // namespace

bool startDetachedHidden(const wchar_t* program, const wchar_t* const* arguments, int count) {
    std::wstring line;
    appendArgument(line, program);
    for (int i = 0; i < count; ++i)
        appendArgument(line, arguments[i]);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    const DWORD flags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW;
    // Out of the app's job when the job allows it, so that ending the app cannot end the script.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                        flags | CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr, &startup, &process) &&
        !CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                        &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

} // namespace keywell::windows

#endif

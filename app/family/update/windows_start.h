#pragma once

// Starting the update's PowerShell on Windows, detached from the app so that it outlives it.
// Plain C types only: the implementation is written against the Windows headers alone (checked
// with mingw-w64 on every platform) and is an empty unit elsewhere.

namespace keywell::windows {

// Starts program with arguments (each quoted by the rules of CommandLineToArgvW) as a detached
// process without a console window; true when it started.
bool startDetachedHidden(const wchar_t* program, const wchar_t* const* arguments, int count);

} // namespace keywell::windows

#pragma once

namespace keywell {

// The codes screen's time constants in milliseconds. Tests shorten them; nothing else changes
// them.
struct CodesTiming {
    int tickMs = 1000;
    int revealMs = 15000;
    int clipboardClearMs = 30000;
    int copiedMessageMs = 2000;
};

CodesTiming& codesTiming();

} // namespace keywell

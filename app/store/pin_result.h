#pragma once

namespace keywell {

// The outcome of one PIN attempt.
enum class PinResult {
    ok,      // right PIN, now unlocked
    wrong,   // wrong PIN, counted
    blocked, // refused unchecked: a back-off is running
    wiped,   // tenth wrong PIN in a row with erase on: the secure store has been cleared
};

} // namespace keywell

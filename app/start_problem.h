#pragma once

#include <exception>
#include <functional>

class QWidget;

namespace keywell {

// Why start-up could not read the lock state; the start-error screen tells them apart.
enum class StartProblem {
    Unreadable,       // the store could not be read (an error that may pass)
    Damaged,          // a stored value is there but does not open: the file is damaged
    KeyMissing,       // the key the stored values are sealed with is gone
    StoreUnavailable, // the credential store that holds the key cannot be reached now
};

// The problem that a failed read of the secure box stands for.
StartProblem startProblemOf(const std::exception& error);

// What the start-error screen offers.
enum class StartRemedy {
    Retry,        // read everything again ("start-retry")
    LastGoodCopy, // put the last good copies of the damaged values back ("start-last-good-copy")
    SetAside,     // move what does not open into a dated folder, start again ("start-set-aside")
};

// The start-error screen ("start-error"): the problem in the user's words and a button for each
// remedy that fits it; chosen is called from the event loop, with the buttons disabled.
// lastGoodCopy: a damaged value has a last good copy. canSetAside: the box can set values aside.
QWidget* makeStartProblemScreen(StartProblem problem, bool lastGoodCopy, bool canSetAside,
                                std::function<void(StartRemedy)> chosen, QWidget* parent);

} // namespace keywell

#pragma once

#include <QString>

namespace keywell {

// Puts a code on the clipboard and clears it after a delay, unless the user has copied something
// else meanwhile. The clearing belongs to the process, not to a screen, so it still happens
// after the screen that copied is gone (for example when the app locks). False when the clipboard
// did not take the text.
bool copyWithClearing(const QString& code, int clearAfterMs);

// Clears at once a code that copyWithClearing put on the clipboard and that is still there (the
// app locks: a code left there would outlive the lock). Anything else on the clipboard stays.
void clearCopiedCode();

} // namespace keywell

#pragma once

namespace keywell {

class AuthApp;

// The application shortcuts (Ctrl+N, Ctrl+F, Ctrl+L, Ctrl+1/2/3, Ctrl+comma, Ctrl+Q) on the root,
// each working wherever the keyboard is in the window. The ones that change what the home shows
// act only on the unlocked home with no dialog, sheet or page open over it.
void installAppShortcuts(AuthApp* root);

} // namespace keywell

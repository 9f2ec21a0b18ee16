#pragma once

namespace keywell {

class Vault;
class AppLock;
class Approvals;
class AutoBackup;

// The shared services the root owns for the whole run, handed to every screen.
struct Services {
    Vault* vault = nullptr;
    AppLock* lock = nullptr;
    Approvals* approvals = nullptr;
    // Automatic backups; none where a screen is shown without them (tests).
    AutoBackup* backups = nullptr;
};

} // namespace keywell

#pragma once

namespace keywell {

class Vault;
class AppLock;
class Approvals;

// The three shared services the root owns for the whole run, handed to every screen.
struct Services {
    Vault* vault = nullptr;
    AppLock* lock = nullptr;
    Approvals* approvals = nullptr;
};

} // namespace keywell

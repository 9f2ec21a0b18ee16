/*
 * Each entry of appShortcuts() becomes a shortcut on the root whose activation goes through run().
 * Lock and quit act at once. Every other command first asks freeShell() for the home shell and
 * does nothing when there is none.
 */
#include "app_shortcuts.h"

#include "auth_app.h"
#include "home_shell.h"
#include "screens/keyboard_shortcuts.h"
#include "store/app_lock.h"
#include "ui/open_layers.h"

#include <QShortcut>

namespace keywell {

namespace {

// The unlocked home, when nothing is open over it.
HomeShell* freeShell(AuthApp* root) {
    // Null when the home is the lock screen, PIN set-up or a start error, or when a page or
    // overlay is open, so those commands are ignored then.
    if (root->homeKind() != AuthApp::Home::Shell || ui::hasOpenLayer(root))
        return nullptr;
    return qobject_cast<HomeShell*>(root->home());
}

// The first switch handles commands that need no shell and returns; the rest fall through to the
// second switch.
void run(AuthApp* root, AppCommand command) {
    switch (command) {
    case AppCommand::LockNow:
        // Also from a dialog or page: locking closes them.
        root->services().lock->lockNow();
        return;
    case AppCommand::Quit:
        emit root->quitRequested();
        return;
    case AppCommand::Refresh:
        return;
    default:
        break;
    }
    HomeShell* shell = freeShell(root);
    if (shell == nullptr)
        return;
    switch (command) {
    case AppCommand::AddAccount:
        shell->addAccount();
        break;
    case AppCommand::Search:
        shell->startSearch();
        break;
    case AppCommand::CodesTab:
        shell->selectTab(HomeShell::CodesTab);
        break;
    case AppCommand::ApproveTab:
        shell->selectTab(HomeShell::ApproveTab);
        break;
    case AppCommand::SettingsTab:
        shell->selectTab(HomeShell::SettingsTab);
        break;
    default:
        break;
    }
}

} // namespace

void installAppShortcuts(AuthApp* root) {
    for (const AppShortcut& entry : appShortcuts()) {
        // F5 belongs to the "Approve" tab, which refreshes its own list.
        if (entry.command == AppCommand::Refresh)
            continue;
        auto* shortcut = new QShortcut(entry.keys, root);
        // The name comes from the key text, for example "shortcut-Ctrl+N".
        shortcut->setObjectName(QStringLiteral("shortcut-") + entry.keys.toString());
        // Fires wherever focus is in the root's window, including dialogs drawn inside the root.
        shortcut->setContext(Qt::WindowShortcut);
        // Copied out so the lambda keeps its own value and holds no reference to the table entry.
        const AppCommand command = entry.command;
        QObject::connect(shortcut, &QShortcut::activated, root,
                         [root, command] { run(root, command); });
    }
}

} // namespace keywell

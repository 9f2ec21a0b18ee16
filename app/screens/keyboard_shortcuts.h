#pragma once

#include <QCoroTask>
#include <QKeySequence>
#include <QList>
#include <QString>

class QWidget;

namespace keywell {

// What an application shortcut does.
enum class AppCommand {
    AddAccount,
    LockNow,
    CodesTab,
    ApproveTab,
    SettingsTab,
    Search,
    Quit,
    Refresh
};

struct AppShortcut {
    QKeySequence keys;
    AppCommand command;
};

// Every shortcut of the app, in the order the list in Settings shows them. The root installs
// all but Refresh, which the "Approve" tab holds itself.
const QList<AppShortcut>& appShortcuts();

// What the command does, in the app language.
QString appCommandText(AppCommand command);

// One line of the list in Settings: the keys as shown and what they do.
struct ShortcutLine {
    QString keys;
    QString what;
};

// Every key the app acts on beyond typing and Tab, as the list in Settings shows them: the
// application shortcuts above, then the keys of the codes list, the scanner, the sign-in cards
// and the zoom, which the screens and the zoom take themselves.
QList<ShortcutLine> shortcutLines();

// The "Keyboard shortcuts" dialog of Settings: each key combination with what it does.
QCoro::Task<void> showKeyboardShortcuts(QWidget* anchor);

} // namespace keywell

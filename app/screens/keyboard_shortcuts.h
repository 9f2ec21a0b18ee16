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

// The "Keyboard shortcuts" dialog of Settings: each key combination with what it does.
QCoro::Task<void> showKeyboardShortcuts(QWidget* anchor);

} // namespace keywell

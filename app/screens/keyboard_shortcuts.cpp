#include "screens/keyboard_shortcuts.h"

#include "i18n/i18n.h"
#include "ui/dialog.h"
#include "ui/plain_text.h"

#include <QGridLayout>
#include <QLabel>
#include <QWidget>

namespace keywell {

const QList<AppShortcut>& appShortcuts() {
    static const QList<AppShortcut> shortcuts = {
        {QKeySequence(Qt::CTRL | Qt::Key_N), AppCommand::AddAccount},
        {QKeySequence(Qt::CTRL | Qt::Key_F), AppCommand::Search},
        {QKeySequence(Qt::CTRL | Qt::Key_L), AppCommand::LockNow},
        {QKeySequence(Qt::CTRL | Qt::Key_1), AppCommand::CodesTab},
        {QKeySequence(Qt::CTRL | Qt::Key_2), AppCommand::ApproveTab},
        {QKeySequence(Qt::CTRL | Qt::Key_3), AppCommand::SettingsTab},
        {QKeySequence(Qt::CTRL | Qt::Key_Comma), AppCommand::SettingsTab},
        {QKeySequence(Qt::Key_F5), AppCommand::Refresh},
        {QKeySequence(Qt::CTRL | Qt::Key_Q), AppCommand::Quit},
    };
    return shortcuts;
}

QString appCommandText(AppCommand command) {
    switch (command) {
    case AppCommand::AddAccount:
        return t(QStringLiteral("Add account"));
    case AppCommand::LockNow:
        return t(QStringLiteral("Lock now"));
    case AppCommand::CodesTab:
        return t(QStringLiteral("Codes"));
    case AppCommand::ApproveTab:
        return t(QStringLiteral("Approve"));
    case AppCommand::SettingsTab:
        return t(QStringLiteral("Settings"));
    case AppCommand::Search:
        return t(QStringLiteral("Search"));
    case AppCommand::Quit:
        return t(QStringLiteral("Quit"));
    case AppCommand::Refresh:
        return t(QStringLiteral("Refresh"));
    }
    return QString();
}

QCoro::Task<void> showKeyboardShortcuts(QWidget* anchor) {
    auto* dialog = new ui::Dialog(anchor, t(QStringLiteral("Keyboard shortcuts")));
    dialog->setObjectName(QStringLiteral("shortcuts-dialog"));
    auto* table = new QWidget;
    table->setObjectName(QStringLiteral("shortcuts-table"));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(8);
    int row = 0;
    for (const AppShortcut& shortcut : appShortcuts()) {
        auto* keys = ui::plainLabel(shortcut.keys.toString(QKeySequence::NativeText), table);
        keys->setStyleSheet(QStringLiteral("font-weight: 700;"));
        auto* what = ui::plainLabel(appCommandText(shortcut.command), table);
        what->setWordWrap(true);
        grid->addWidget(keys, row, 0);
        grid->addWidget(what, row, 1);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    dialog->addWidget(table);
    dialog->addButton(t(QStringLiteral("OK")), QStringLiteral("ok"),
                      ui::Dialog::ButtonStyle::Filled);
    auto showing = dialog->exec();
    co_await showing;
}

} // namespace keywell

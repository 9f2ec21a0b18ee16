/*
 * Holds the app's table of keyboard shortcuts and turns it into the rows of the Keyboard shortcuts
 * dialog. appShortcuts is the single table pairing key sequences with commands, and appCommandText
 * names each command in the app language. shortcutLines renders that table first, then appends
 * fixed rows for keys that other screens handle themselves. showKeyboardShortcuts lays the rows
 * out in a two-column grid inside a scroll area and waits for the dialog to close.
 */
#include "screens/keyboard_shortcuts.h"

#include "i18n/i18n.h"
#include "ui/dialog.h"
#include "ui/plain_text.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QWidget>

namespace keywell {

const QList<AppShortcut>& appShortcuts() {
    // Built on the first call and returned by reference afterwards. SettingsTab appears twice, so
    // both Ctrl+3 and Ctrl+Comma lead there.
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
    // Every enumerator has a case. The empty string after the switch is reached only for a value
    // outside the enum.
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

QList<ShortcutLine> shortcutLines() {
    // Formats each sequence in the platform's native notation and joins alternatives with ", ". On
    // macOS, Qt::CTRL is shown as the Command key.
    const auto keys = [](std::initializer_list<QKeySequence> sequences) {
        QStringList shown;
        for (const QKeySequence& sequence : sequences)
            shown << sequence.toString(QKeySequence::NativeText);
        return shown.join(QStringLiteral(", "));
    };
    QList<ShortcutLine> lines;
    for (const AppShortcut& shortcut : appShortcuts())
        lines.append({keys({shortcut.keys}), appCommandText(shortcut.command)});
    lines.append({keys({QKeySequence(Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_C)}),
                  t(QStringLiteral("Copy the selected code"))});
    lines.append({keys({QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}),
                  t(QStringLiteral("Open the selected account's menu"))});
    lines.append(
        {keys({QKeySequence(Qt::Key_F2)}), t(QStringLiteral("Rename the selected account"))});
    lines.append(
        {keys({QKeySequence(Qt::Key_Delete)}), t(QStringLiteral("Delete the selected account"))});
    lines.append({keys({QKeySequence(Qt::CTRL | Qt::Key_V)}),
                  t(QStringLiteral("Add from a copied link or picture (on the scan screen)"))});
    // Written as plain text because these are bare digit keys rather than one key sequence.
    lines.append(
        {QStringLiteral("1, 2, 3"), t(QStringLiteral("Pick that number of a sign-in request"))});
    lines.append(
        {keys({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Minus)}),
         t(QStringLiteral("Zoom in or out (also Ctrl + mouse wheel)"))});
    lines.append({keys({QKeySequence(Qt::CTRL | Qt::Key_0)}), t(QStringLiteral("Back to 100 %"))});
    lines.append({keys({QKeySequence(Qt::CTRL | Qt::Key_Tab)}),
                  t(QStringLiteral("Type a tab in a message"))});
    return lines;
}

QCoro::Task<void> showKeyboardShortcuts(QWidget* anchor) {
    auto* dialog = new ui::Dialog(anchor, t(QStringLiteral("Keyboard shortcuts")));
    dialog->setObjectName(QStringLiteral("shortcuts-dialog"));
    // Created without a parent; setWidget later hands it to the scroll area, which then owns it.
    auto* table = new QWidget;
    table->setObjectName(QStringLiteral("shortcuts-table"));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(8);
    int row = 0;
    for (const ShortcutLine& line : shortcutLines()) {
        auto* keys = ui::plainLabel(line.keys, table);
        keys->setStyleSheet(QStringLiteral("font-weight: 700;"));
        auto* what = ui::plainLabel(line.what, table);
        // Long descriptions wrap inside the stretched second column instead of widening the
        // dialog.
        what->setWordWrap(true);
        grid->addWidget(keys, row, 0);
        grid->addWidget(what, row, 1);
        ++row;
    }
    // Column 1 takes all spare width, so the key column stays only as wide as its longest entry.
    grid->setColumnStretch(1, 1);
    // A short window scrolls the list rather than cutting it off.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("shortcuts-scroll"));
    scroll->setWidget(table);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // No horizontal bar: descriptions wrap to fit the width instead.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the scroll area out of the Tab order, so focus goes to the button.
    scroll->setFocusPolicy(Qt::NoFocus);
    // Keeps a few rows visible even when the window is very short.
    scroll->setMinimumHeight(120);
    dialog->addWidget(scroll);
    dialog->addButton(t(QStringLiteral("OK")), QStringLiteral("ok"),
                      ui::Dialog::ButtonStyle::Filled);
    // Completes once the dialog closes; which button closed it is not used.
    auto showing = dialog->exec();
    co_await showing;
}

} // namespace keywell

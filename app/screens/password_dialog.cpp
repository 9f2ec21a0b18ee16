/*
 * Shows a password dialog as a coroutine and returns the typed password, or none when the dialog
 * ends any way other than through OK. OK's connection to the dialog is replaced by a lambda that
 * validates locally (length and repetition when choosing). It then either finishes the dialog at
 * once or hands the text to the caller's async check through runCheck. The accepted text travels
 * back through a shared string that the lambda and runCheck both hold. QPointer guards cover the
 * dialog and its widgets being destroyed while a check is awaited.
 */
#include "screens/password_dialog.h"

#include "i18n/i18n.h"
#include "ui/dialog.h"
#include "ui/hud_colors.h"
#include "ui/plain_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace keywell {

namespace {

void hideText(QLineEdit* field) {
    field->setEchoMode(QLineEdit::Password);
    // Every character shown as "•".
    field->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
}

void showProblem(QLabel* error, const QString& problem) {
    error->setText(problem);
    error->setVisible(!problem.isEmpty());
}

// Runs the caller's check with the dialog held still (a second OK while it runs would start a
// second key derivation); a refusal keeps the dialog open with the reason under the field.
QCoro::Task<void> runCheck(QPointer<ui::Dialog> dialog, PasswordCheck check, QString password,
                           QPointer<QLineEdit> field, QPointer<QLabel> error,
                           std::shared_ptr<QString> accepted) {
    dialog->panel()->setEnabled(false);
    auto checking = check(password);
    const std::optional<QString> problem = co_await checking;
    // The dialog may have been closed and destroyed during the await; touching its widgets then
    // would use freed objects, so the coroutine just stops.
    if (!dialog || !field || !error)
        co_return;
    dialog->panel()->setEnabled(true);
    if (problem) {
        showProblem(error, *problem);
        field->selectAll();
        field->setFocus();
        co_return;
    }
    *accepted = password;
    dialog->finish(QStringLiteral("ok"));
}

} // namespace

QCoro::Task<std::optional<QString>> askPassword(QWidget* context, bool choosing,
                                                PasswordCheck check, QString title) {
    if (title.isEmpty())
        title = choosing ? t(QStringLiteral("Backup password"))
                         : t(QStringLiteral("Password of the backup"));
    auto* dialog = new ui::Dialog(context, title,
                                  choosing ? t(QStringLiteral("Only you will know it. Without it "
                                                              "the backup cannot be opened by "
                                                              "anyone — not even by us."))
                                           : QString());
    dialog->setObjectName(QStringLiteral("password-dialog"));
    QLineEdit* first =
        dialog->addField(t(QStringLiteral("Password")), QString(), QStringLiteral("password-1"));
    hideText(first);
    QLineEdit* second = nullptr;
    if (choosing) {
        second = dialog->addField(t(QStringLiteral("Same password again")), QString(),
                                  QStringLiteral("password-2"));
        hideText(second);
    }
    auto* error = ui::plainLabel();
    error->setObjectName(QStringLiteral("password-error"));
    error->setWordWrap(true);
    error->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;")
                             .arg(QColor::fromRgba(hud::warningRed).name()));
    error->setVisible(false);
    dialog->addWidget(error);
    dialog->addButton(t(QStringLiteral("Cancel")), QString(), ui::Dialog::ButtonStyle::Text);
    QPushButton* ok = dialog->addButton(t(QStringLiteral("OK")), QStringLiteral("ok"),
                                        ui::Dialog::ButtonStyle::Filled);

    // The text is taken when OK passes its checks; the dialog's own handler would end it at once.
    auto password = std::make_shared<QString>();
    // Drops every connection from OK's clicked to the dialog, so only the accept lambda below
    // decides when the dialog ends.
    QObject::disconnect(ok, &QPushButton::clicked, dialog, nullptr);
    const QPointer<ui::Dialog> open(dialog);
    // The fields are captured by raw pointer, but the dialog is checked through open first; second
    // is null unless choosing, and it is read only when choosing.
    const auto accept = [open, first, second, error, password, choosing, check] {
        if (!open)
            return;
        QString problem;
        // Length is checked before the match, so a short pair reports only the length; for
        // example, "abc" and "abd" give the 8-character message, not the mismatch.
        if (choosing && first->text().size() < 8)
            problem = t(QStringLiteral("Use a password of at least 8 characters."));
        else if (choosing && first->text() != second->text())
            problem = t(QStringLiteral("The passwords do not match."));
        showProblem(error, problem);
        if (!problem.isEmpty())
            return;
        if (check) {
            runCheck(open, check, first->text(), first, error, password);
            return;
        }
        *password = first->text();
        open->finish(QStringLiteral("ok"));
    };
    // Enter in the last field presses OK (the dialog's main button); in the first of two it
    // moves on to the repetition.
    QObject::connect(ok, &QPushButton::clicked, dialog, accept);
    if (second != nullptr)
        first->setProperty(ui::enterMovesOnProperty, true);

    auto answering = dialog->exec();
    const QString answer = co_await answering;
    // Anything but "ok" (Cancel's empty key, or any other way of closing) gives none, and the
    // shared string is then ignored.
    if (answer != QLatin1String("ok"))
        co_return std::nullopt;
    co_return *password;
}

} // namespace keywell

#include "screens/password_dialog.h"

#include "i18n/i18n.h"
#include "ui/dialog.h"
#include "ui/hud_colors.h"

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

} // namespace

QCoro::Task<std::optional<QString>> askPassword(QWidget* context, bool choosing) {
    auto* dialog = new ui::Dialog(context,
                                  choosing ? t(QStringLiteral("Backup password"))
                                           : t(QStringLiteral("Password of the backup")),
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
    auto* error = new QLabel;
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
    QObject::disconnect(ok, &QPushButton::clicked, dialog, nullptr);
    const QPointer<ui::Dialog> open(dialog);
    const auto accept = [open, first, second, error, password, choosing] {
        if (!open)
            return;
        QString problem;
        if (choosing && first->text().size() < 8)
            problem = t(QStringLiteral("Use a password of at least 8 characters."));
        else if (choosing && first->text() != second->text())
            problem = t(QStringLiteral("The passwords do not match."));
        error->setText(problem);
        error->setVisible(!problem.isEmpty());
        if (!problem.isEmpty())
            return;
        *password = first->text();
        open->finish(QStringLiteral("ok"));
    };
    QObject::connect(ok, &QPushButton::clicked, dialog, accept);
    QObject::connect(choosing ? second : first, &QLineEdit::returnPressed, dialog, accept);
    if (second != nullptr)
        QObject::connect(first, &QLineEdit::returnPressed, second, qOverload<>(&QWidget::setFocus));

    auto answering = dialog->exec();
    const QString answer = co_await answering;
    if (answer != QLatin1String("ok"))
        co_return std::nullopt;
    co_return *password;
}

} // namespace keywell

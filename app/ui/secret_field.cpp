/*
 * Turns a line edit into a masked field with a trailing, checkable eye action. Toggling it
 * switches the echo mode and swaps the icon and label, so the action's checked state records
 * whether the text shows.
 */
#include "ui/secret_field.h"

#include "i18n/i18n.h"
#include "ui/hud_colors.h"
#include "ui/icons.h"

#include <QAction>
#include <QLineEdit>

namespace keywell::ui {

void makeSecretField(QLineEdit* field) {
    field->setEchoMode(QLineEdit::Password);
    const QColor color = QColor::fromRgba(hud::muted);
    QAction* toggle = field->addAction(hudIcon(Icon::Eye, color, 20), QLineEdit::TrailingPosition);
    toggle->setObjectName(field->objectName() + QStringLiteral("-reveal"));
    toggle->setText(t(QStringLiteral("Show")));
    toggle->setCheckable(true);
    // The field is the connection's context, so the lambda stops being called once the field is
    // deleted.
    QObject::connect(toggle, &QAction::toggled, field, [field, toggle, color](bool shown) {
        field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        toggle->setIcon(hudIcon(shown ? Icon::EyeOff : Icon::Eye, color, 20));
        toggle->setText(shown ? t(QStringLiteral("Hide")) : t(QStringLiteral("Show")));
    });
}

} // namespace keywell::ui

/*
 * Builds a centred overlay dialog. The constructor lays out a title, an optional body text, a
 * column for fields and a right-aligned button row inside the panel. addField, addWidget and
 * addButton then append to those two layouts in the order they are called. Each button's click
 * passes its result word to finish. confirm builds a two-button dialog and awaits exec for that
 * word. panelGeometry sizes the panel and centres it within the area it is given.
 */
#include "dialog.h"

#include "ui/plain_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace keywell::ui {

Dialog::Dialog(QWidget* anchor, const QString& title, const QString& text)
    : Overlay(anchor), _fields(new QVBoxLayout), _buttons(new QHBoxLayout) {
    panel()->setObjectName(QStringLiteral("dialog"));
    setAccessibleName(title);
    auto* layout = new QVBoxLayout(panel());
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(14);
    auto* heading = plainLabel(title, panel());
    heading->setObjectName(QStringLiteral("dialog-title"));
    heading->setWordWrap(true);
    layout->addWidget(heading);
    // An empty text adds no body label, so the fields come straight after the title.
    if (!text.isEmpty()) {
        auto* body = plainLabel(text, panel());
        body->setObjectName(QStringLiteral("dialog-text"));
        body->setWordWrap(true);
        layout->addWidget(body);
    }
    _fields->setSpacing(10);
    layout->addLayout(_fields);
    _buttons->setSpacing(8);
    // The stretch goes in before any button, so every button added later sits at the right end, in
    // the order added.
    _buttons->addStretch(1);
    layout->addSpacing(4);
    layout->addLayout(_buttons);
}

QLineEdit* Dialog::addField(const QString& label, const QString& value, const QString& objectName) {
    auto* caption = plainLabel(label, panel());
    caption->setProperty("role", QStringLiteral("field-label"));
    auto* field = new QLineEdit(value, panel());
    field->setObjectName(objectName);
    caption->setBuddy(field);
    _fields->addWidget(caption);
    // No focus here: the dialog is not shown yet, and a focus taken now would hide where the
    // keyboard was (the place it goes back to); opening gives the first field the keyboard.
    _fields->addWidget(field);
    return field;
}

void Dialog::addWidget(QWidget* widget) {
    // Reparenting to the panel makes the panel own the widget, whatever parent it had before.
    widget->setParent(panel());
    _fields->addWidget(widget);
}

QPushButton* Dialog::addButton(const QString& text, const QString& result, ButtonStyle style) {
    auto* button = new QPushButton(literalButtonText(text), panel());
    // Every button with an empty result gets the name dialog-cancel, so two such buttons share one
    // name.
    button->setObjectName(QStringLiteral("dialog-") +
                          (result.isEmpty() ? QStringLiteral("cancel") : result));
    button->setCursor(Qt::PointingHandCursor);
    switch (style) {
    case ButtonStyle::Text:
        button->setProperty("variant", QStringLiteral("text"));
        break;
    case ButtonStyle::Filled:
        button->setProperty("variant", QStringLiteral("filled"));
        // Only the filled style is marked as the default button; the destructive action that
        // confirm adds is not.
        button->setDefault(true);
        break;
    case ButtonStyle::Destructive:
        button->setProperty("variant", QStringLiteral("danger"));
        break;
    }
    // The result is captured by value, so each button keeps its own word, and tying the connection
    // to this dialog ends it with the dialog.
    connect(button, &QPushButton::clicked, this, [this, result] { finish(result); });
    _buttons->addWidget(button);
    return button;
}

QCoro::Task<bool> Dialog::confirm(QWidget* anchor, QString title, QString text, QString cancelText,
                                  QString actionText) {
    auto* dialog = new Dialog(anchor, title, text);
    dialog->addButton(cancelText, QString(), ButtonStyle::Text);
    dialog->addButton(actionText, QStringLiteral("action"), ButtonStyle::Destructive);
    auto answering = dialog->exec();
    const QString result = co_await answering;
    // Only the action button's word gives true; the cancel button's empty result, or any other
    // ending word, gives false.
    co_return result == QLatin1String("action");
}

QRect Dialog::panelGeometry(const QRect& area) const {
    const int width = qMin(440, area.width() - 48);
    // The width is fixed before heightForWidth is asked, so the height is measured for this width;
    // an area 400 wide gives 352, and anything 488 or wider gives 440.
    panel()->setFixedWidth(width);
    // A short window (a small one, a large scale) keeps less of its height around the panel.
    const int height = qMin(panel()->heightForWidth(width) > 0 ? panel()->heightForWidth(width)
                                                               : panel()->sizeHint().height(),
                            area.height() - qMin(48, area.height() / 16));
    // The height is capped at the area less up to 48: an area 640 high allows 600, while one 320
    // high allows 300 (320 / 16 = 20). The panel is then centred on the area's middle.
    return QRect(area.center().x() - width / 2, area.center().y() - height / 2, width, height);
}

} // namespace keywell::ui

#pragma once

#include "ui/overlay.h"

class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

namespace keywell::ui {

// A centred dialog over the app: a title, an optional text, optional text fields and a row of
// buttons. Each button ends the dialog with its result word.
class Dialog final : public Overlay {
    Q_OBJECT
public:
    enum class ButtonStyle { Text, Filled, Destructive };

    Dialog(QWidget* anchor, const QString& title, const QString& text = QString());

    QLineEdit* addField(const QString& label, const QString& value, const QString& objectName);
    // Any other content, below the fields.
    void addWidget(QWidget* widget);
    // The button's stable key is "dialog-" + result ("dialog-cancel" for the empty result).
    QPushButton* addButton(const QString& text, const QString& result, ButtonStyle style);

    // "Cancel" and a red action button; true only when the action was chosen. The texts are
    // passed translated.
    static QCoro::Task<bool> confirm(QWidget* anchor, QString title, QString text,
                                     QString cancelText, QString actionText);

protected:
    QRect panelGeometry(const QRect& area) const override;

private:
    QVBoxLayout* _fields;
    QHBoxLayout* _buttons;
};

} // namespace keywell::ui

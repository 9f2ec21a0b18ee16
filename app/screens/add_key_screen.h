#pragma once

#include "screens/services.h"
#include "ui/page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace keywell {

// "Enter a setup key": the website or app, the account, the key and, folded away under
// "Advanced", the type (time-based, counter-based or Steam, which fixes its own form), algorithm,
// digits (5 to 10) and period (1 to 3600 s). Saving checks the key first, then the
// names, then adds the account; it closes only after a successful add.
class AddKeyScreen final : public ui::Page {
    Q_OBJECT
public:
    AddKeyScreen(QWidget* anchor, Services services);

    QString errorText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<void> _save();
    void _setError(const QString& message);

    Services _services;
    QLineEdit* _issuer;
    QLineEdit* _label;
    QLineEdit* _key;
    QComboBox* _type;
    QComboBox* _algorithm;
    QComboBox* _digits;
    QSpinBox* _period;
    QLabel* _error;
    QPushButton* _saveButton;
    bool _saving = false;
};

} // namespace keywell

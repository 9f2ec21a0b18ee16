#pragma once

#include "screens/services.h"
#include "ui/page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace keywell {

// "Enter a setup key": the website or app, the account, the key and, folded away under
// "Advanced", the type, algorithm, digits and period. Saving checks the key first, then the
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
    QComboBox* _period;
    QLabel* _error;
    QPushButton* _saveButton;
    bool _saving = false;
};

} // namespace keywell

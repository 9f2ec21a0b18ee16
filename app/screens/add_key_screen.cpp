/*
 * Builds the page where a user types in an account's setup key by hand: name and key fields, a
 * collapsible Advanced section with type, algorithm, digit and period choosers, an error line and
 * an Add button. The button and Return/Enter both run the `_save` coroutine. It normalizes and
 * checks the key, requires a name, builds an `OtpAccount` from the fields and the choosers' stored
 * values, and awaits the vault's `add`. The `_saving` flag holds off a second save while one is in
 * flight. A `QPointer` guards every use of the page after the await.
 */
#include "screens/add_key_screen.h"

#include "engine/account_limits.h"
#include "engine/base32.h"
#include "engine/new_id.h"
#include "engine/otp_account.h"
#include "i18n/i18n.h"
#include "store/vault.h"
#include "ui/chooser_box.h"
#include "ui/hud_colors.h"
#include "ui/plain_text.h"
#include "ui/secret_field.h"

#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace keywell {

namespace {

// Adds a caption line and its edit to `layout`, in that order, with 4 px after them. The caption
// is the edit's buddy, so its mnemonic moves focus to the edit.
QLineEdit* field(const QString& label, const QString& hint, const QString& name, QWidget* parent,
                 QVBoxLayout* layout) {
    auto* caption = ui::plainLabel(label, parent);
    caption->setProperty("role", QStringLiteral("field-label"));
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    caption->setBuddy(edit);
    layout->addWidget(caption);
    layout->addWidget(edit);
    layout->addSpacing(4);
    return edit;
}

// Name of the dynamic property that keeps each chooser's start index. `chosen()` reads it as a
// fallback, and the type handler reads it to put the digit count back when the user leaves Steam.
constexpr char startIndexProperty[] = "keywellStartIndex";

// A chooser of (shown text, stored value) pairs, starting at the pair `start`.
QComboBox* chooser(const QString& name, const QList<std::pair<QString, QVariant>>& choices,
                   QWidget* parent, int start = 0) {
    auto* box = new ui::ChooserBox(parent);
    box->setObjectName(name);
    for (const auto& [text, value] : choices)
        box->addItem(text, value);
    box->setCurrentIndex(start);
    box->setProperty(startIndexProperty, start);
    return box;
}

// The stored value of a chooser; its start value when it reports none.
QVariant chosen(const QComboBox* box) {
    // `currentData()` is invalid when no item is current (index -1). The value of the start item
    // is then used, so a chooser with no current item still yields its default rather than an
    // empty variant.
    const QVariant value = box->currentData();
    return value.isValid() ? value : box->itemData(box->property(startIndexProperty).toInt());
}

// Digit counts that codes are made with: 6 and 8 are the common ones, 5 is Steam's, 7 and 10
// some banks'.
QList<std::pair<QString, QVariant>> digitChoices() {
    QList<std::pair<QString, QVariant>> choices;
    // Entry i holds `kFewestDigits + i`, with the number both as its text and as its stored value,
    // for every count up to `kMostDigits` inclusive.
    for (int digits = kFewestDigits; digits <= kMostDigits; ++digits)
        choices.append({QString::number(digits), digits});
    return choices;
}

} // namespace

AddKeyScreen::AddKeyScreen(QWidget* anchor, Services services)
    : ui::Page(anchor, t(QStringLiteral("Enter a setup key"))), _services(services) {
    setObjectName(QStringLiteral("add-key-screen"));
    auto* scroll = new QScrollArea(this);
    // Not a Tab stop of its own: it follows the focused row into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAlignment(Qt::AlignHCenter);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("add-key-form"));
    content->setMaximumWidth(560);
    auto* form = new QVBoxLayout(content);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(6);

    _issuer = field(t(QStringLiteral("Website or app")), QStringLiteral("Gmail"),
                    QStringLiteral("add-issuer"), content, form);
    _label = field(t(QStringLiteral("Account")), QStringLiteral("you@example.com"),
                   QStringLiteral("add-label"), content, form);
    _key = field(t(QStringLiteral("Setup key")), QStringLiteral("JBSW Y3DP EHPK 3PXP"),
                 QStringLiteral("add-key"), content, form);
    // A key is not a word: no completion, no prediction, no spell checking.
    _key->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText |
                              Qt::ImhSensitiveData);
    // The key is the account's secret: dots unless the user asks to see it.
    ui::makeSecretField(_key);

    auto* advanced = new QToolButton(content);
    advanced->setObjectName(QStringLiteral("add-advanced"));
    advanced->setText(t(QStringLiteral("Advanced")));
    advanced->setCheckable(true);
    advanced->setChecked(false);
    advanced->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    advanced->setArrowType(Qt::RightArrow);
    advanced->setCursor(Qt::PointingHandCursor);
    // A transparent border keeps the text where it is when the focus ring shows.
    advanced->setStyleSheet(
        QStringLiteral("QToolButton { border: 2px solid transparent; border-radius: 8px; "
                       "background: transparent; color: %1; font-weight: 700; padding: 6px 6px; }"
                       "QToolButton:focus { border-color: %1; }")
            .arg(QColor::fromRgba(hud::accent).name()));
    form->addWidget(advanced, 0, Qt::AlignLeft);

    auto* choosers = new QWidget(content);
    choosers->setObjectName(QStringLiteral("add-advanced-section"));
    auto* grid = new QFormLayout(choosers);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _type = chooser(QStringLiteral("add-type"),
                    {{t(QStringLiteral("Time-based")), QStringLiteral("totp")},
                     {t(QStringLiteral("Counter-based")), QStringLiteral("hotp")},
                     {QStringLiteral("Steam"), QStringLiteral("steam")}},
                    choosers);
    _algorithm = chooser(QStringLiteral("add-algorithm"),
                         {{QStringLiteral("SHA-1"), QStringLiteral("SHA1")},
                          {QStringLiteral("SHA-256"), QStringLiteral("SHA256")},
                          {QStringLiteral("SHA-512"), QStringLiteral("SHA512")}},
                         choosers);
    // Because entry i is `kFewestDigits + i`, the start index `6 - kFewestDigits` selects the
    // entry for six digits.
    _digits = chooser(QStringLiteral("add-digits"), digitChoices(), choosers, 6 - kFewestDigits);
    // Any time step a setup link may carry; typed keys are mostly 30 or 60.
    _period = new QSpinBox(choosers);
    _period->setObjectName(QStringLiteral("add-period"));
    // The spin box only accepts periods within the engine's limits, so `_save` can take its value
    // without checking it.
    _period->setRange(int(kShortestPeriod), int(kLongestPeriod));
    _period->setValue(30);
    // A number field: typed, or stepped with the arrow keys and the wheel.
    _period->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // Steam's codes have one fixed form: five characters, SHA-1, every 30 seconds.
    connect(_type, &QComboBox::currentIndexChanged, this, [this] {
        // Choosing Steam forces SHA-1 (entry 0), the entry whose value is 5 and a 30 s period.
        const bool steam = chosen(_type).toString() == QLatin1String("steam");
        if (steam) {
            _algorithm->setCurrentIndex(0);
            _digits->setCurrentIndex(_digits->findData(5));
            _period->setValue(30);
        } else if (!_algorithm->isEnabled()) {
            _digits->setCurrentIndex(_digits->property(startIndexProperty).toInt());
        }
        // Enabling or disabling comes after the values are set, so the locked controls show
        // Steam's fixed form while the user cannot change them.
        for (QWidget* fixed : {static_cast<QWidget*>(_algorithm), static_cast<QWidget*>(_digits),
                               static_cast<QWidget*>(_period)})
            fixed->setEnabled(!steam);
    });
    grid->addRow(t(QStringLiteral("Type")), _type);
    grid->addRow(t(QStringLiteral("Algorithm")), _algorithm);
    grid->addRow(t(QStringLiteral("Digits")), _digits);
    grid->addRow(t(QStringLiteral("Every (seconds)")), _period);
    // The section starts hidden. `_save` reads the choosers whether or not the section is shown,
    // so an account added without opening it is time-based, SHA-1, six digits, every 30 s.
    choosers->setVisible(false);
    form->addWidget(choosers);
    connect(advanced, &QToolButton::toggled, this, [advanced, choosers](bool open) {
        advanced->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        choosers->setVisible(open);
    });

    // Stays hidden until `_setError` receives a non-empty message.
    _error = ui::plainLabel(QString(), content);
    _error->setObjectName(QStringLiteral("add-error"));
    _error->setWordWrap(true);
    _error->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;")
                              .arg(QColor::fromRgba(hud::warningRed).name()));
    _error->setVisible(false);
    form->addSpacing(6);
    form->addWidget(_error);

    _saveButton = new QPushButton(t(QStringLiteral("Add account")), content);
    _saveButton->setObjectName(QStringLiteral("add-save"));
    _saveButton->setProperty("variant", QStringLiteral("filled"));
    _saveButton->setCursor(Qt::PointingHandCursor);
    connect(_saveButton, &QPushButton::clicked, this, [this] { _save(); });
    form->addSpacing(6);
    form->addWidget(_saveButton);
    form->addStretch(1);

    scroll->setWidget(content);
    // With auto-fill off on both the viewport and the content, the page's own background shows
    // through the scroll area.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    const auto name = [](QRgb rgb) {
        return QColor::fromRgba(rgb).name();
    };
    content->setStyleSheet(
        QStringLiteral(
            "QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 10px; "
            "padding: 7px 12px; min-width: 140px; }"
            "QComboBox:focus { border-color: %4; }"
            "QComboBox::drop-down { border: none; width: 24px; }"
            "QComboBox QAbstractItemView { background: %5; color: %2; border: 1px solid %3; "
            "selection-background-color: %4; selection-color: %6; outline: none; }"
            "QSpinBox { background: %1; color: %2; border: 1px solid %3; border-radius: 10px; "
            "padding: 7px 12px; min-width: 116px; }"
            "QSpinBox:focus { border-color: %4; }"
            "QComboBox:disabled, QSpinBox:disabled { color: %7; }")
            .arg(name(hud::inputFill), name(hud::text), name(hud::outline), name(hud::accent),
                 name(hud::surfaceHighest), name(hud::onAccent), name(hud::muted)));
    body()->addWidget(scroll, 1);
    _issuer->setFocus();
}

void AddKeyScreen::keyPressEvent(QKeyEvent* event) {
    // Enter in a field or on a chooser adds the account, as the form's main button does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        _save();
        return;
    }
    ui::Page::keyPressEvent(event);
}

// Returns empty while the error line is hidden, even if it still holds old text.
QString AddKeyScreen::errorText() const {
    return _error->isVisible() ? _error->text() : QString();
}

// An empty message hides the line again.
void AddKeyScreen::_setError(const QString& message) {
    _error->setText(message);
    _error->setVisible(!message.isEmpty());
}

// The coroutine is started from the button's lambda and from `keyPressEvent` without being
// awaited. Each early `co_return` happens before `_saving` is set, so the flag never gets stuck on
// a validation failure.
QCoro::Task<void> AddKeyScreen::_save() {
    // One save at a time: a second press while the vault writes would add the account twice
    // over (the second one then reported as already here).
    if (_saving)
        co_return;
    // The key is checked before the names, so a bad key is reported even when both names are
    // empty.
    const QString secret = normalizeSecret(_key->text());
    if (!validSecret(secret)) {
        _setError(t(QStringLiteral("That key is not valid — check it and try again.")));
        co_return;
    }
    const QString issuer = _issuer->text().trimmed();
    const QString label = _label->text().trimmed();
    // A name is required, but either the issuer or the account label is enough on its own.
    if (issuer.isEmpty() && label.isEmpty()) {
        _setError(t(QStringLiteral("Give the account a name.")));
        co_return;
    }
    // A hand-typed account starts at counter 0 and gets a fresh id. The type, algorithm and digits
    // come from the choosers' stored values (for example "hotp", "SHA256", 8), not from their
    // shown text.
    OtpAccount account;
    account.id = newId();
    account.issuer = issuer;
    account.label = label;
    account.secret = secret;
    account.algorithm = chosen(_algorithm).toString();
    account.digits = chosen(_digits).toInt();
    account.period = _period->value();
    account.type = chosen(_type).toString();
    account.counter = 0;

    // The page may be destroyed while the vault writes. After the await, only `self` tells whether
    // `this` still exists, which is why the catch branch goes through it.
    QPointer<AddKeyScreen> self(this);
    // The flag is set just before the await. It is cleared when the write throws and the page
    // still exists, and after a completed write when the page is still open.
    _saving = true;
    bool added = false;
    try {
        auto adding = _services.vault->add(account);
        added = co_await adding;
    } catch (const std::exception&) {
        if (self) {
            self->_saving = false;
            self->_setError(t(QStringLiteral("The account could not be saved. Try again.")));
        }
        co_return;
    }
    // A page that is gone or was closed during the wait is left untouched: no error shown, no
    // second close.
    if (!self || self->isClosed())
        co_return;
    _saving = false;
    // `add` reporting false is treated as a duplicate of an account already in the vault. Only a
    // completed add closes the page.
    if (added)
        close();
    else
        _setError(t(QStringLiteral("This account is already here.")));
}

} // namespace keywell

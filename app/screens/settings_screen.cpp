#include "screens/settings_screen.h"

#include "engine/clock.h"
#include "i18n/i18n.h"
#include "i18n/languages.h"
#include "link/olva_build.h"
#include "platform/keystore_box.h"
#include "screens/auto_backup_texts.h"
#include "screens/confirm_identity.h"
#include "screens/export_for_app.h"
#include "screens/file_picker.h"
#include "screens/import_from_app.h"
#include "screens/keyboard_shortcuts.h"
#include "screens/password_dialog.h"
#include "screens/seal_with_password.h"
#include "screens/setup_pin_screen.h"
#include "store/app_lock.h"
#include "store/approvals.h"
#include "store/auto_backup.h"
#include "store/backup.h"
#include "store/backup_check.h"
#include "store/desktop_settings.h"
#include "store/vault.h"
#include "ui/chooser_box.h"
#include "ui/hud_colors.h"
#include "ui/icons.h"
#include "ui/message_bar.h"
#include "ui/plain_text.h"
#include "ui/row_button.h"
#include "ui/system_tray.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace keywell {

namespace {

// One row: an optional symbol, the title with an optional smaller line under it, and an
// optional control at the end. Rows with an action are buttons; the others only show.
class SettingsRow final : public ui::RowButton {
public:
    SettingsRow(std::optional<ui::Icon> icon, const QColor& iconColor, const QString& title,
                const QString& subtitle, QWidget* trailing, bool action, QWidget* parent)
        : ui::RowButton(action ? 0.08 : 0.0, parent) {
        setText(ui::literalButtonText(title));
        setFocusPolicy(action ? Qt::StrongFocus : Qt::NoFocus);
        if (action)
            setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(14, 10, 14, 10);
        layout->setSpacing(16);
        if (icon) {
            auto* glyph = ui::plainLabel(QString(), this);
            glyph->setPixmap(ui::iconPixmap(*icon, iconColor, 24, devicePixelRatioF()));
            glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(glyph, 0, Qt::AlignVCenter);
        }
        auto* lines = new QVBoxLayout;
        lines->setSpacing(2);
        auto* heading = ui::plainLabel(title, this);
        heading->setWordWrap(true);
        heading->setStyleSheet(QStringLiteral("font-size: 15px;"));
        heading->setAttribute(Qt::WA_TransparentForMouseEvents);
        lines->addWidget(heading);
        if (!subtitle.isEmpty()) {
            auto* second = ui::plainLabel(subtitle, this);
            second->setWordWrap(true);
            second->setStyleSheet(QStringLiteral("font-size: 12.5px; color: %1;")
                                      .arg(QColor::fromRgba(hud::muted).name()));
            second->setAttribute(Qt::WA_TransparentForMouseEvents);
            lines->addWidget(second);
        }
        layout->addLayout(lines, 1);
        if (trailing != nullptr) {
            // A switch or chooser is read out by the row's title.
            if (trailing->accessibleName().isEmpty())
                trailing->setAccessibleName(title);
            trailing->setParent(this);
            layout->addWidget(trailing, 0, Qt::AlignVCenter);
        }
    }
};

// An on/off switch: a pill with a knob, in the accent when on. A QCheckBox underneath, so it
// keeps the check box's keyboard and accessibility behaviour.
class Switch final : public QCheckBox {
public:
    Switch() { setCursor(Qt::PointingHandCursor); }
    QSize sizeHint() const override { return {46, 26}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
        const bool on = isChecked();
        // A focused switch wears a ring of the text colour (the accent is its own "on" fill).
        painter.setPen(hasFocus() ? QPen(QColor::fromRgba(hud::text), 2)
                                  : QPen(QColor::fromRgba(on ? hud::accent : hud::outline), 1));
        painter.setBrush(QColor::fromRgba(on ? hud::accent : hud::surfaceHighest));
        painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        const qreal knob = track.height() - 6;
        const qreal x = on ? track.right() - 3 - knob : track.left() + 3;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(on ? hud::onAccent : hud::muted));
        painter.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
    }
};

QCheckBox* toggle(const QString& name) {
    auto* box = new Switch;
    box->setObjectName(name);
    return box;
}

// The choosers in the look of the text fields, with a dark list.
QString chooserStyle() {
    const auto name = [](QRgb rgb) {
        return QColor::fromRgba(rgb).name();
    };
    return QStringLiteral(
               "QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 10px; "
               "padding: 7px 12px; min-width: 90px; }"
               "QComboBox:focus { border-color: %4; }"
               "QComboBox::drop-down { border: none; width: 24px; }"
               "QComboBox QAbstractItemView { background: %5; color: %2; border: 1px solid %3; "
               "selection-background-color: %4; selection-color: %6; outline: none; }")
        .arg(name(hud::inputFill), name(hud::text), name(hud::outline), name(hud::accent),
             name(hud::surfaceHighest), name(hud::onAccent));
}

// The language names, each in its own script, at one size and in one design: the system's
// font first, then each script's sans-serif face (Noto on Linux, Nirmala UI on Windows), so a
// script is not left to whatever fallback the system picks (a serif face, drawn smaller).
QFont languageNamesFont(QFont font) {
    QStringList families{font.family()};
    for (const char* script : {"Devanagari", "Bengali", "Telugu", "Tamil", "Gujarati", "Kannada",
                               "Malayalam", "Gurmukhi", "Oriya"})
        families << QStringLiteral("Noto Sans ") + QLatin1String(script);
    families << QStringLiteral("Nirmala UI");
    font.setFamilies(families);
    font.setPixelSize(15);
    return font;
}

const QColor& symbolColor() {
    static const QColor color = QColor::fromRgba(hud::accent);
    return color;
}

} // namespace

QString SettingsScreen::backupFileName(const QDate& date) {
    return QStringLiteral("olva-authenticator-") + date.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(".oab");
}

SettingsScreen::SettingsScreen(Services services, QWidget* parent)
    : QWidget(parent), _services(services) {
    setObjectName(QStringLiteral("settings-screen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // Not a Tab stop of its own: it follows the focused row into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("settings-list"));
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(16, 12, 16, 24);
    list->setSpacing(2);
    const auto add = [list](QWidget* row, const QString& name) {
        row->setObjectName(name);
        list->addWidget(row);
        return row;
    };

    // Security
    list->addWidget(_head(t(QStringLiteral("Security"))));
    auto* changePin =
        add(new SettingsRow(ui::Icon::Password, symbolColor(), t(QStringLiteral("Change PIN")),
                            QString(), nullptr, true, content),
            QStringLiteral("settings-change-pin"));
    connect(static_cast<QAbstractButton*>(changePin), &QAbstractButton::clicked, this,
            [this] { _changePin(); });

    _biometric = toggle(QStringLiteral("settings-biometric"));
    _biometricRow = add(new SettingsRow(ui::Icon::Fingerprint, symbolColor(),
                                        t(QStringLiteral("Unlock with fingerprint or face")),
                                        QString(), _biometric, false, content),
                        QStringLiteral("settings-biometric-row"));
    // Shown only once the verifier has said it can be used.
    _biometricRow->setVisible(false);
    connect(_biometric, &QCheckBox::clicked, this, [this](bool on) {
        _sync();
        _setBiometric(on);
    });

    _autoLock = new ui::ChooserBox;
    _autoLock->setObjectName(QStringLiteral("settings-autolock"));
    _autoLock->addItem(t(QStringLiteral("at once")), 0);
    _autoLock->addItem(QStringLiteral("30 s"), 30);
    _autoLock->addItem(QStringLiteral("1 min"), 60);
    _autoLock->addItem(QStringLiteral("5 min"), 300);
    add(new SettingsRow(ui::Icon::Clock, symbolColor(),
                        t(QStringLiteral("Lock again after the app is left")), QString(), _autoLock,
                        false, content),
        QStringLiteral("settings-autolock-row"));
    connect(_autoLock, &QComboBox::activated, this,
            [this](int index) { _save({.autoLockSeconds = _autoLock->itemData(index).toInt()}); });

    // Off by default, so the automatic lock above stays the only one unless the user adds this.
    _idleLock = new ui::ChooserBox;
    _idleLock->setObjectName(QStringLiteral("settings-idle-lock"));
    for (const int seconds : DesktopSettings::idleLockChoices)
        _idleLock->addItem(seconds == 0 ? t(QStringLiteral("never"))
                                        : QString::number(seconds / 60) + QStringLiteral(" min"),
                           seconds);
    add(new SettingsRow(ui::Icon::Keyboard, symbolColor(),
                        t(QStringLiteral("Lock after a time without use")), QString(), _idleLock,
                        false, content),
        QStringLiteral("settings-idle-lock-row"));
    connect(_idleLock, &QComboBox::activated, this, [this](int index) {
        if (!desktopSettings().setIdleLockSeconds(_idleLock->itemData(index).toInt()))
            _notSaved();
    });

    const bool trayAvailable = ui::systemTrayAvailable();
    _tray = toggle(QStringLiteral("settings-tray"));
    _tray->setEnabled(trayAvailable);
    add(new SettingsRow(
            ui::Icon::Monitor, symbolColor(), t(QStringLiteral("Keep running in the system tray")),
            trayAvailable ? t(QStringLiteral("Closing the window keeps sign-in requests coming."))
                          : t(QStringLiteral("This desktop has no system tray.")),
            _tray, false, content),
        QStringLiteral("settings-tray-row"));
    connect(_tray, &QCheckBox::clicked, this, [this](bool on) {
        if (!desktopSettings().setTrayEnabled(on))
            _notSaved();
    });

    _hide = toggle(QStringLiteral("settings-hide"));
    add(new SettingsRow(ui::Icon::Lock, symbolColor(),
                        t(QStringLiteral("Hide codes until clicked")), QString(), _hide, false,
                        content),
        QStringLiteral("settings-hide-row"));
    connect(_hide, &QCheckBox::clicked, this, [this](bool on) {
        _sync();
        _save({.hideCodes = on});
    });

    _erase = toggle(QStringLiteral("settings-erase"));
    add(new SettingsRow(ui::Icon::Bin, QColor::fromRgba(hud::warningRed),
                        t(QStringLiteral("Erase everything after 10 wrong PINs")),
                        t(QStringLiteral("Keep a backup if you turn this on.")), _erase, false,
                        content),
        QStringLiteral("settings-erase-row"));
    connect(_erase, &QCheckBox::clicked, this, [this](bool on) {
        _sync();
        _setErase(on);
    });

    _keyStore = ui::plainLabel(QString(), content);
    _keyStore->setObjectName(QStringLiteral("settings-keystore"));
    _keyStore->setWordWrap(true);
    _keyStore->setStyleSheet(QStringLiteral("font-size: 12.5px; color: %1; padding: 6px 14px;")
                                 .arg(QColor::fromRgba(hud::muted).name()));
    list->addWidget(_keyStore);

    // Backup
    list->addWidget(_head(t(QStringLiteral("Backup"))));
    auto* save = add(new SettingsRow(ui::Icon::Upload, symbolColor(),
                                     t(QStringLiteral("Save an encrypted backup")),
                                     t(QStringLiteral("Keep the file anywhere (Drive, email, "
                                                      "computer). It is locked with your "
                                                      "password.")),
                                     nullptr, true, content),
                     QStringLiteral("settings-export"));
    connect(static_cast<QAbstractButton*>(save), &QAbstractButton::clicked, this,
            [this] { exportBackup(); });
    auto* restore = add(new SettingsRow(ui::Icon::Restore, symbolColor(),
                                        t(QStringLiteral("Restore from a backup")), QString(),
                                        nullptr, true, content),
                        QStringLiteral("settings-restore"));
    connect(static_cast<QAbstractButton*>(restore), &QAbstractButton::clicked, this,
            [this] { restoreBackup(); });
    auto* importing = add(new SettingsRow(ui::Icon::Restore, symbolColor(),
                                          t(QStringLiteral("Import from another app…")),
                                          t(QStringLiteral("A file exported by Aegis, 2FAS, "
                                                           "Bitwarden, Ente Auth and others")),
                                          nullptr, true, content),
                          QStringLiteral("settings-import"));
    connect(static_cast<QAbstractButton*>(importing), &QAbstractButton::clicked, this,
            [this] { chooseAndImportFromApp(this, _services); });
    auto* exporting = add(new SettingsRow(ui::Icon::Upload, symbolColor(),
                                          t(QStringLiteral("Export for another app…")),
                                          t(QStringLiteral("An Aegis vault locked with a "
                                                           "password, or a plain file for apps "
                                                           "that read otpauth:// links")),
                                          nullptr, true, content),
                          QStringLiteral("settings-export-app"));
    connect(static_cast<QAbstractButton*>(exporting), &QAbstractButton::clicked, this,
            [this] { exportForAnotherApp(this, _services); });
    _autoBackup = toggle(QStringLiteral("settings-auto-backup"));
    add(new SettingsRow(ui::Icon::Restore, symbolColor(),
                        t(QStringLiteral("Back up automatically")),
                        t(QStringLiteral("After every change, a checked backup is saved in a "
                                         "folder you choose, locked with a password.")),
                        _autoBackup, false, content),
        QStringLiteral("settings-auto-backup-row"))
        ->setVisible(_services.backups != nullptr);
    connect(_autoBackup, &QCheckBox::clicked, this, [this](bool on) {
        _sync();
        _setAutoBackup(on);
    });
    _autoBackupWhere = ui::plainLabel(QString(), content);
    _autoBackupWhere->setObjectName(QStringLiteral("settings-auto-backup-folder"));
    _autoBackupWhere->setWordWrap(true);
    _autoBackupWhere->setStyleSheet(
        QStringLiteral("font-size: 12.5px; color: %1; padding: 6px 14px;")
            .arg(QColor::fromRgba(hud::muted).name()));
    list->addWidget(_autoBackupWhere);
    if (_services.backups != nullptr)
        connect(_services.backups, &AutoBackup::stateChanged, this, &SettingsScreen::_sync);

    // Language
    list->addWidget(_head(t(QStringLiteral("Language"))));
    _language = new ui::ChooserBox(content);
    _language->setObjectName(QStringLiteral("settings-language"));
    for (int i = 0; i < offeredLanguageCount; ++i)
        _language->addItem(languages()[i].name, QString::fromLatin1(languages()[i].code));
    const QString current = appLang().value();
    if (_language->findData(current) < 0) {
        // A language kept from storage but no longer offered: shown as it is, so the choice
        // tells the truth until another is picked.
        for (const Language& language : languages())
            if (current == QLatin1String(language.code))
                _language->addItem(language.name, current);
    }
    _language->setCurrentIndex(_language->findData(current));
    // The pop-up list is a window of its own and does not inherit the chooser's font.
    _language->setFont(languageNamesFont(_language->font()));
    _language->view()->setFont(_language->font());
    list->addWidget(_language);
    connect(_language, &QComboBox::activated, this, [this](int index) {
        const QString code = _language->itemData(index).toString();
        // Queued: the new language rebuilds every screen, this one included, which must not
        // happen inside the chooser's own signal.
        QTimer::singleShot(0, qApp, [code, self = QPointer<SettingsScreen>(this)] {
            _chooseLanguage(code, self);
        });
    });

    // About
    list->addWidget(_head(t(QStringLiteral("About"))));
    auto* shortcuts = add(new SettingsRow(ui::Icon::Keyboard, symbolColor(),
                                          t(QStringLiteral("Keyboard shortcuts")), QString(),
                                          nullptr, true, content),
                          QStringLiteral("settings-shortcuts"));
    connect(static_cast<QAbstractButton*>(shortcuts), &QAbstractButton::clicked, this,
            [this] { showKeyboardShortcuts(this); });
    _clock = ui::plainLabel();
    _clock->setObjectName(QStringLiteral("settings-clock-text"));
    add(new SettingsRow(ui::Icon::Clock, symbolColor(), t(QStringLiteral("Clock check")), QString(),
                        nullptr, false, content),
        QStringLiteral("settings-clock"));
    _clock->setParent(content);
    _clock->setWordWrap(true);
    _clock->setStyleSheet(QStringLiteral("font-size: 12.5px; color: %1; padding: 0 14px 8px 54px;")
                              .arg(QColor::fromRgba(hud::muted).name()));
    list->addWidget(_clock);
    add(new SettingsRow(ui::Icon::Privacy, symbolColor(), t(QStringLiteral("Your privacy")),
                        t(QStringLiteral("Codes are made on this computer and work offline. Your "
                                         "keys never leave it except in a backup you lock "
                                         "yourself. No ads, no tracking.")),
                        nullptr, false, content),
        QStringLiteral("settings-privacy"));
    add(new SettingsRow(ui::Icon::Shield, symbolColor(), t(QStringLiteral("Version")),
                        appVersion() + QStringLiteral(" \u00B7 ") + t(QStringLiteral("Build")) +
                            QLatin1Char(' ') + QString::number(olvaBuild) + QStringLiteral(" (") +
                            olvaBuildDate(olvaBuild) + QLatin1Char(')'),
                        nullptr, false, content),
        QStringLiteral("settings-version"));
    list->addStretch(1);

    scroll->setWidget(content);
    // The page shows through: the list paints no background of its own.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    content->setStyleSheet(chooserStyle());
    outer->addWidget(scroll);

    connect(&desktopSettings(), &DesktopSettings::changed, this, &SettingsScreen::_sync);
    connect(_services.lock, &AppLock::changed, this, [this] {
        _sync();
        _checkBiometricRow();
    });
    connect(_services.approvals, &Approvals::changed, this, &SettingsScreen::_syncClock);
    _sync();
    _syncClock();
    _checkBiometricRow();
}

QWidget* SettingsScreen::_head(const QString& text) {
    auto* head = ui::plainLabel(text.toUpper());
    head->setProperty("role", QStringLiteral("settings-head"));
    QFont font = head->font();
    font.setPixelSize(12);
    font.setBold(true);
    // Letter spacing pulls apart the joined letters of Indic scripts; keep it for Latin headings.
    const bool latin =
        std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x0250; });
    if (latin)
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    head->setFont(font);
    head->setStyleSheet(QStringLiteral("color: %1; padding: 18px 14px 6px 14px;")
                            .arg(QColor::fromRgba(hud::accent).name()));
    return head;
}

void SettingsScreen::_sync() {
    const AppLock* lock = _services.lock;
    _biometric->setChecked(lock->biometric());
    _hide->setChecked(lock->hideCodes());
    _erase->setChecked(lock->eraseAfter10());
    const int index = _autoLock->findData(lock->autoLockSeconds());
    _autoLock->setCurrentIndex(index);
    _idleLock->setCurrentIndex(_idleLock->findData(desktopSettings().idleLockSeconds()));
    _tray->setChecked(desktopSettings().trayEnabled() && _tray->isEnabled());

    QString where;
    if (KeystoreBox* box = KeystoreBox::shared()) {
        if (const std::optional<MasterKeyStore> store = box->masterKeyStoreInUse()) {
            where = *store == MasterKeyStore::CredentialStore
                        ? t(QStringLiteral("Your accounts are sealed with a key kept in this "
                                           "computer's credential store."))
                        : t(QStringLiteral("This computer has no credential store, so the key "
                                           "that seals your accounts is kept in a file that only "
                                           "your user account can read."));
        }
    }
    _keyStore->setText(where);
    _keyStore->setVisible(!where.isEmpty());

    const bool autoBackup = _services.backups != nullptr && _services.backups->enabled();
    _autoBackup->setChecked(autoBackup);
    // The folder as the user chose it: shown as plain text.
    _autoBackupWhere->setText(autoBackup ? t(QStringLiteral("Backups go to:")) + QLatin1Char(' ') +
                                               QDir::toNativeSeparators(_services.backups->folder())
                                         : QString());
    _autoBackupWhere->setVisible(autoBackup);
}

void SettingsScreen::_syncClock() {
    const std::optional<qint64> offset = _services.approvals->clockOffset();
    _clock->setText(
        !offset ? t(QStringLiteral(
                      "This computer's clock matches the internet time (checked when online)."))
                : t(QStringLiteral("This computer's clock is off by")) + QLatin1Char(' ') +
                      QString::number(qAbs(*offset)) + QStringLiteral(" s. ") +
                      t(QStringLiteral("Codes are corrected for it, but please turn on automatic "
                                       "date & time.")));
}

QCoro::Task<void> SettingsScreen::_checkBiometricRow() {
    QPointer<SettingsScreen> self(this);
    auto asking = AppLock::biometricAvailable();
    const bool available = co_await asking;
    if (self)
        _biometricRow->setVisible(available);
}

void SettingsScreen::_snack(const QString& text) {
    ui::MessageBar::show(this, text);
}

void SettingsScreen::_notSaved() {
    // The controls go back to what is stored.
    _snack(t(QStringLiteral("The setting could not be saved.")));
    _sync();
    _language->setCurrentIndex(_language->findData(appLang().value()));
}

QCoro::Task<void> SettingsScreen::_chooseLanguage(QString code, QPointer<SettingsScreen> screen) {
    auto setting = setLang(code);
    const bool stored = co_await setting;
    // A new language rebuilt every screen; one that could not be stored left this one.
    if (!stored && screen)
        screen->_notSaved();
}

QCoro::Task<void> SettingsScreen::_save(LockSettingsChange change) {
    QPointer<SettingsScreen> self(this);
    try {
        auto saving = _services.lock->saveSettings(change);
        co_await saving;
    } catch (const std::exception&) {
        if (self)
            _snack(t(QStringLiteral("The setting could not be saved.")));
    }
    if (self)
        _sync();
}

QCoro::Task<void> SettingsScreen::_changePin() {
    QPointer<SettingsScreen> self(this);
    auto checking = confirmIdentity(this, _services);
    const bool confirmed = co_await checking;
    if (!confirmed || !self)
        co_return;
    auto pushing = SetupPinScreen::pushChange(this, _services);
    co_await pushing;
}

QCoro::Task<void> SettingsScreen::_setBiometric(bool on) {
    QPointer<SettingsScreen> self(this);
    if (on) {
        auto asking = AppLock::biometricAuth(t(QStringLiteral("Confirm it is you")));
        const bool confirmed = co_await asking;
        if (!confirmed || !self)
            co_return;
    }
    auto saving = _save({.biometric = on});
    co_await saving;
}

QCoro::Task<void> SettingsScreen::_setAutoBackup(bool on) {
    QPointer<SettingsScreen> self(this);
    AutoBackup* backups = _services.backups;
    if (backups == nullptr)
        co_return;
    if (!on) {
        auto stopping = backups->disable();
        co_await stopping;
        if (self)
            _snack(t(QStringLiteral("Automatic backups are off.")));
        co_return;
    }
    // Every backup holds every secret: the same check as a backup made by hand.
    auto checking = confirmIdentity(this, _services);
    const bool confirmed = co_await checking;
    if (!confirmed || !self)
        co_return;
    auto choosing = FilePicker::instance().chooseFolder(
        this, t(QStringLiteral("Choose a folder for automatic backups")));
    const std::optional<QString> folder = co_await choosing;
    if (!folder || !self)
        co_return;
    std::optional<AutoBackupFailure> failure;
    auto sealing = sealWithNewPassword(
        this, [backups, folder = *folder, &failure](QString password) -> QCoro::Task<void> {
            auto enabling = backups->enable(folder, password);
            failure = co_await enabling;
        });
    const std::optional<QString> password = co_await sealing;
    if (!password || !self)
        co_return;
    _snack(failure ? autoBackupFailureText(*failure)
                   : t(QStringLiteral("Automatic backups are on. The first one is saved.")));
}

QCoro::Task<void> SettingsScreen::_setErase(bool on) {
    QPointer<SettingsScreen> self(this);
    auto checking = confirmIdentity(this, _services);
    const bool confirmed = co_await checking;
    if (!confirmed || !self)
        co_return;
    auto saving = _save({.eraseAfter10 = on});
    co_await saving;
}

QCoro::Task<void> SettingsScreen::exportBackup() {
    QPointer<SettingsScreen> self(this);
    const QList<OtpAccount> accounts = _services.vault->accounts();
    if (accounts.isEmpty()) {
        _snack(t(QStringLiteral("There is nothing to back up yet.")));
        co_return;
    }
    auto checking = confirmIdentity(this, _services);
    const bool confirmed = co_await checking;
    if (!confirmed || !self)
        co_return;
    QString text;
    std::optional<QString> password;
    try {
        auto sealing =
            sealWithNewPassword(this, [&text, accounts](QString chosen) -> QCoro::Task<void> {
                auto exporting = Backup::exportBackup(accounts, chosen);
                text = co_await exporting;
            });
        password = co_await sealing;
    } catch (const BackupError& error) {
        if (self)
            _snack(t(error.message()));
        co_return;
    } catch (const std::exception&) {
        if (self)
            _snack(t(QStringLiteral("The backup could not be made.")));
        co_return;
    }
    if (!password || !self)
        co_return;
    const QDate today =
        QDateTime::fromMSecsSinceEpoch(Clock::current().nowMillis()).toLocalTime().date();
    auto saving = FilePicker::instance().save(this, t(QStringLiteral("Save the backup")),
                                              backupFileName(today), text.toUtf8());
    const FilePicker::SaveResult saved = co_await saving;
    if (!self)
        co_return;
    switch (saved.outcome) {
    case FilePicker::SaveOutcome::Saved: {
        // A backup is only reported once the file on disk opens into every account: a short
        // write that a full disk or a network folder reported as done is caught here, not on
        // the day the backup is needed.
        auto checking = checkBackupFile(saved.path, *password, accounts);
        const BackupCheck check = co_await checking;
        if (!self)
            co_return;
        if (check == BackupCheck::Matches) {
            if (_services.backups != nullptr)
                _services.backups->noteBackupMade();
            _snack(t(QStringLiteral("Backup saved and checked: %1 accounts")).arg(accounts.size()));
        } else {
            QFile::remove(saved.path);
            _snack(t(QStringLiteral(
                "The saved backup did not read back correctly, so it was removed. Try again.")));
        }
        break;
    }
    case FilePicker::SaveOutcome::Cancelled:
        break;
    case FilePicker::SaveOutcome::Failed:
        _snack(t(QStringLiteral("Could not save the file.")));
        break;
    }
}

QCoro::Task<void> SettingsScreen::restoreBackup() {
    QPointer<SettingsScreen> self(this);
    auto choosing =
        FilePicker::instance().open(this, t(QStringLiteral("Restore from a backup")), {});
    const std::optional<QString> path = co_await choosing;
    if (!path || !self)
        co_return;
    const QString notABackup = t(QStringLiteral("This is not a TAVERO Authenticator backup file."));
    // A file far larger than any backup is refused unread, before a password is asked: read
    // whole on this thread it would freeze the app or exhaust its memory. Reading stops past
    // the bound too, for files that do not tell their size (devices, pipes).
    QFile file(*path);
    std::optional<QByteArray> bytes =
        file.open(QIODevice::ReadOnly) ? Backup::readFile(file) : std::nullopt;
    file.close();
    if (!bytes) {
        _snack(notABackup);
        co_return;
    }
    // The password is checked while its dialog is open: a wrong one keeps the dialog there to
    // try again instead of sending the user back to the file picker. Any other failure closes
    // it and is reported as before.
    struct Opened {
        QList<OtpAccount> accounts;
        QString failure;
    };
    auto opened = std::make_shared<Opened>();
    // Shared, not copied: each try reads the same bytes (text that is not UTF-8 is not a backup,
    // and no UTF-16 copy of a large file is made).
    const QByteArray read = std::move(*bytes);
    const PasswordCheck check =
        [read, opened, notABackup](QString password) -> QCoro::Task<std::optional<QString>> {
        try {
            auto opening = Backup::restoreFile(read, password);
            opened->accounts = co_await opening;
            opened->failure.clear();
        } catch (const BackupError& error) {
            if (error.message() == BackupError::wrongPassword)
                co_return t(error.message());
            opened->failure = t(error.message());
        } catch (const std::exception&) {
            opened->failure = notABackup;
        }
        co_return std::nullopt;
    };
    auto asking = askPassword(this, false, check);
    const std::optional<QString> password = co_await asking;
    if (!password || !self)
        co_return;
    if (!opened->failure.isEmpty()) {
        _snack(opened->failure);
        co_return;
    }
    const QList<OtpAccount> accounts = opened->accounts;
    if (!self)
        co_return;
    std::pair<int, int> counts;
    try {
        auto adding = _services.vault->addAll(accounts);
        counts = co_await adding;
    } catch (const std::exception&) {
        if (self)
            _snack(t(QStringLiteral("The accounts could not be saved. Try again.")));
        co_return;
    }
    if (!self)
        co_return;
    const auto [added, present] = counts;
    QString message = t(QStringLiteral("Restored")) + QLatin1Char(' ') + QString::number(added);
    if (present > 0)
        message += QStringLiteral(" · ") + t(QStringLiteral("already here")) + QLatin1Char(' ') +
                   QString::number(present);
    _snack(message);
}

} // namespace keywell

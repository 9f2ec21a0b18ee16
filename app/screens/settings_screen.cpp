/*
 * Builds the settings page as a scrolling list made from one ordered vector of headings, row
 * options and loose widgets, and wires each control to where its value is stored. _sync reads
 * every control back from the app lock, the desktop settings, the key store and the automatic
 * backups. It runs at start, after each click and whenever those services signal a change, so a
 * control shows the stored value rather than the clicked one until a save succeeds. Actions that
 * wait on the user or on storage are coroutines that hold a QPointer to the page and stop when it
 * is gone after an await; most first confirm the user's identity. Exports read back what they
 * saved, and restores check the password inside its dialog.
 */
#include "screens/settings_screen.h"

#include "engine/clock.h"
#include "family/core/build_number.h"
#include "i18n/i18n.h"
#include "i18n/languages.h"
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
#include <functional>
#include <variant>
#include <vector>

namespace keywell {

namespace {

// What one row shows and does. Rows with an action are buttons; the others only show.
struct SettingsRowOptions {
    QString name = {}; // the object name tests and scripts find the row by
    std::optional<ui::Icon> icon = {};
    QColor iconColor = QColor::fromRgba(hud::accent);
    QString title = {};
    QString subtitle = {};       // the smaller line under the title, when not empty
    QWidget* trailing = nullptr; // a switch or chooser at the end, taken over by the row
    std::function<void()> action = {};
    bool visible = true;
};

// One row: an optional symbol, the title with an optional smaller line under it, and an
// optional control at the end.
class SettingsRow final : public ui::RowButton {
public:
    // Rows without an action pass 0.0 to the button, take no focus and get no click handler, so
    // Tab moves only between rows that do something.
    SettingsRow(const SettingsRowOptions& options, QWidget* parent)
        : ui::RowButton(options.action ? 0.08 : 0.0, parent) {
        const bool action = bool(options.action);
        setObjectName(options.name);
        setText(ui::literalButtonText(options.title));
        setFocusPolicy(action ? Qt::StrongFocus : Qt::NoFocus);
        if (action) {
            setCursor(Qt::PointingHandCursor);
            // clicked carries a bool that the action does not take; Qt drops the extra argument.
            connect(this, &QAbstractButton::clicked, this, options.action);
        }
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(14, 10, 14, 10);
        layout->setSpacing(16);
        if (options.icon) {
            auto* glyph = ui::plainLabel(QString(), this);
            glyph->setPixmap(
                ui::iconPixmap(*options.icon, options.iconColor, 24, devicePixelRatioF()));
            // The icon and the labels let the mouse through, so a click anywhere on the row
            // reaches the button.
            glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(glyph, 0, Qt::AlignVCenter);
        }
        auto* lines = new QVBoxLayout;
        lines->setSpacing(2);
        auto* heading = ui::plainLabel(options.title, this);
        heading->setWordWrap(true);
        heading->setStyleSheet(QStringLiteral("font-size: 15px;"));
        heading->setAttribute(Qt::WA_TransparentForMouseEvents);
        lines->addWidget(heading);
        if (!options.subtitle.isEmpty()) {
            auto* second = ui::plainLabel(options.subtitle, this);
            second->setWordWrap(true);
            second->setStyleSheet(QStringLiteral("font-size: 12.5px; color: %1;")
                                      .arg(QColor::fromRgba(hud::muted).name()));
            second->setAttribute(Qt::WA_TransparentForMouseEvents);
            lines->addWidget(second);
        }
        layout->addLayout(lines, 1);
        if (QWidget* trailing = options.trailing) {
            // A switch or chooser is read out by the row's title.
            if (trailing->accessibleName().isEmpty())
                trailing->setAccessibleName(options.title);
            // Reparented to the row, which from then on owns and deletes it; the controls are made
            // without a parent for this.
            trailing->setParent(this);
            layout->addWidget(trailing, 0, Qt::AlignVCenter);
        }
        // A hidden row keeps its place in the layout and can be shown later, as the biometric row
        // is.
        setVisible(options.visible);
    }
};

// A section heading in the list.
struct SettingsHeading {
    QString text;
};

// What the list holds, top to bottom: headings, rows, and widgets that stand on their own.
using SettingsEntry = std::variant<SettingsHeading, SettingsRowOptions, QWidget*>;

// An on/off switch: a pill with a knob, in the accent when on. A QCheckBox underneath, so it
// keeps the check box's keyboard and accessibility behaviour.
class Switch final : public QCheckBox {
public:
    Switch() { setCursor(Qt::PointingHandCursor); }
    // A fixed 46 by 26 pixel pill; the minimum equals it, so layouts never squeeze the switch.
    QSize sizeHint() const override { return {46, 26}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The whole widget reacts to clicks, not only the indicator area a check box would use.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by a pixel for the pen: a 46 by 26 switch gets a track from (1,1) that is 44 wide
        // and 24 high, rounded by half its height into a pill.
        const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
        const bool on = isChecked();
        // A focused switch wears a ring of the text colour (the accent is its own "on" fill).
        painter.setPen(hasFocus() ? QPen(QColor::fromRgba(hud::text), 2)
                                  : QPen(QColor::fromRgba(on ? hud::accent : hud::outline), 1));
        // Off, the track is the darkest surface with an outline; on, it fills with the accent.
        painter.setBrush(QColor::fromRgba(on ? hud::accent : hud::surfaceHighest));
        painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        const qreal knob = track.height() - 6;
        // The knob is 6 pixels shorter than the track (18 here) and kept 3 pixels from its edge: x
        // is 4 when off and 45 - 3 - 18 = 24 when on.
        const qreal x = on ? track.right() - 3 - knob : track.left() + 3;
        painter.setPen(Qt::NoPen);
        // The knob takes the colour meant for content on the accent when on, and the muted colour
        // when off.
        painter.setBrush(QColor::fromRgba(on ? hud::onAccent : hud::muted));
        painter.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
    }
};

QCheckBox* toggle(const QString& name) {
    // Made without a parent; the row it trails takes it over.
    auto* box = new Switch;
    box->setObjectName(name);
    return box;
}

// The choosers in the look of the text fields, with a dark list.
QString chooserStyle() {
    const auto name = [](QRgb rgb) {
        return QColor::fromRgba(rgb).name();
    };
    // The placeholders repeat: %2, %3 and %4 each colour two rules, so the closed chooser and its
    // list share text, border and highlight colours.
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
    // The widget's own family stays first, so Latin names keep the system font and the listed
    // faces are only tried for scripts it lacks.
    QStringList families{font.family()};
    for (const char* script : {"Devanagari", "Bengali", "Telugu", "Tamil", "Gujarati", "Kannada",
                               "Malayalam", "Gurmukhi", "Oriya"})
        families << QStringLiteral("Noto Sans ") + QLatin1String(script);
    families << QStringLiteral("Nirmala UI");
    font.setFamilies(families);
    font.setPixelSize(15);
    return font;
}

// The offered languages, each named in its own script, with the one in force chosen. Made
// without a parent, so it takes its place in the Tab order where the list adds it.
ui::ChooserBox* languageChooser() {
    auto* chooser = new ui::ChooserBox;
    chooser->setObjectName(QStringLiteral("settings-language"));
    // Only the first offeredLanguageCount entries of languages() are offered; each item's data is
    // the language code that _chooseLanguage later stores.
    for (int i = 0; i < offeredLanguageCount; ++i)
        chooser->addItem(languages()[i].name, QString::fromLatin1(languages()[i].code));
    const QString current = appLang().value();
    if (chooser->findData(current) < 0) {
        // A language kept from storage but no longer offered: shown as it is, so the choice
        // tells the truth until another is picked.
        for (const Language& language : languages())
            if (current == QLatin1String(language.code))
                chooser->addItem(language.name, current);
    }
    // If the stored code matches no entry at all, findData gives -1 and the chooser shows no
    // selection.
    chooser->setCurrentIndex(chooser->findData(current));
    // The pop-up list is a window of its own and does not inherit the chooser's font.
    chooser->setFont(languageNamesFont(chooser->font()));
    chooser->view()->setFont(chooser->font());
    return chooser;
}

// A smaller muted line under a row, as wide as the list.
QLabel* noteLabel(const QString& name, const QString& padding, QWidget* parent) {
    // Made empty; its text is set later by the code that owns it.
    auto* note = ui::plainLabel(QString(), parent);
    note->setObjectName(name);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("font-size: 12.5px; color: %1; padding: %2;")
                            .arg(QColor::fromRgba(hud::muted).name(), padding));
    return note;
}

} // namespace

QString SettingsScreen::backupFileName(const QDate& date) {
    // The date is written as eight digits, year then month then day, so saved backups sort by
    // date.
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

    _biometric = toggle(QStringLiteral("settings-biometric"));
    _autoLock = new ui::ChooserBox;
    _autoLock->setObjectName(QStringLiteral("settings-autolock"));
    // Item data is seconds; _sync selects by matching it against the stored value, so a stored
    // value not in this list leaves no selection.
    _autoLock->addItem(t(QStringLiteral("at once")), 0);
    _autoLock->addItem(QStringLiteral("30 s"), 30);
    _autoLock->addItem(QStringLiteral("1 min"), 60);
    _autoLock->addItem(QStringLiteral("5 min"), 300);
    // Off by default, so the automatic lock above stays the only one unless the user adds this.
    _idleLock = new ui::ChooserBox;
    _idleLock->setObjectName(QStringLiteral("settings-idle-lock"));
    // Each non-zero choice is shown in whole minutes by integer division; 0 reads as never.
    for (const int seconds : DesktopSettings::idleLockChoices)
        _idleLock->addItem(seconds == 0 ? t(QStringLiteral("never"))
                                        : QString::number(seconds / 60) + QStringLiteral(" min"),
                           seconds);
    // Asked once, when the page is built.
    const bool trayAvailable = ui::systemTrayAvailable();
    _tray = toggle(QStringLiteral("settings-tray"));
    // Without a tray the switch is disabled, and _sync then always shows it off.
    _tray->setEnabled(trayAvailable);
    _hide = toggle(QStringLiteral("settings-hide"));
    _erase = toggle(QStringLiteral("settings-erase"));
    // The notes are parented to the list at once but placed by the entries below like any loose
    // widget.
    _keyStore = noteLabel(QStringLiteral("settings-keystore"), QStringLiteral("6px 14px"), content);
    _autoBackup = toggle(QStringLiteral("settings-auto-backup"));
    _autoBackupWhere = noteLabel(QStringLiteral("settings-auto-backup-folder"),
                                 QStringLiteral("6px 14px"), content);
    _language = languageChooser();
    _clock = noteLabel(QStringLiteral("settings-clock-text"), QStringLiteral("0 14px 8px 54px"),
                       content);

    const std::vector<SettingsEntry> entries{
        SettingsHeading{t(QStringLiteral("Security"))},
        SettingsRowOptions{.name = QStringLiteral("settings-change-pin"),
                           .icon = ui::Icon::Password,
                           .title = t(QStringLiteral("Change PIN")),
                           .action =
                               [this] {
                                   // The action lambdas capture this; the rows are children of the
                                   // list, so they cannot outlive the page.
                                   _changePin();
                               }},
        // Shown only once the verifier has said it can be used.
        SettingsRowOptions{.name = QStringLiteral("settings-biometric-row"),
                           .icon = ui::Icon::Fingerprint,
                           .title = t(QStringLiteral("Unlock with fingerprint or face")),
                           .trailing = _biometric,
                           .visible = false},
        SettingsRowOptions{.name = QStringLiteral("settings-autolock-row"),
                           .icon = ui::Icon::Clock,
                           .title = t(QStringLiteral("Lock again after the app is left")),
                           .trailing = _autoLock},
        SettingsRowOptions{.name = QStringLiteral("settings-idle-lock-row"),
                           .icon = ui::Icon::Keyboard,
                           .title = t(QStringLiteral("Lock after a time without use")),
                           .trailing = _idleLock},
        SettingsRowOptions{
            .name = QStringLiteral("settings-tray-row"),
            .icon = ui::Icon::Monitor,
            .title = t(QStringLiteral("Keep running in the system tray")),
            .subtitle = trayAvailable
                            ? t(QStringLiteral("Closing the window keeps sign-in requests coming."))
                            : t(QStringLiteral("This desktop has no system tray.")),
            .trailing = _tray},
        SettingsRowOptions{.name = QStringLiteral("settings-hide-row"),
                           .icon = ui::Icon::Lock,
                           .title = t(QStringLiteral("Hide codes until clicked")),
                           .trailing = _hide},
        SettingsRowOptions{.name = QStringLiteral("settings-erase-row"),
                           .icon = ui::Icon::Bin,
                           .iconColor = QColor::fromRgba(hud::warningRed),
                           .title = t(QStringLiteral("Erase everything after 10 wrong PINs")),
                           .subtitle = t(QStringLiteral("Keep a backup if you turn this on.")),
                           .trailing = _erase},
        _keyStore,

        SettingsHeading{t(QStringLiteral("Backup"))},
        SettingsRowOptions{.name = QStringLiteral("settings-export"),
                           .icon = ui::Icon::Upload,
                           .title = t(QStringLiteral("Save an encrypted backup")),
                           .subtitle = t(QStringLiteral("Keep the file anywhere (Drive, email, "
                                                        "computer). It is locked with your "
                                                        "password.")),
                           .action =
                               [this] {
                                   exportBackup();
                               }},
        SettingsRowOptions{.name = QStringLiteral("settings-restore"),
                           .icon = ui::Icon::Restore,
                           .title = t(QStringLiteral("Restore from a backup")),
                           .action =
                               [this] {
                                   restoreBackup();
                               }},
        SettingsRowOptions{.name = QStringLiteral("settings-import"),
                           .icon = ui::Icon::Restore,
                           .title = t(QStringLiteral("Import from another app…")),
                           .subtitle = t(QStringLiteral("A file exported by Aegis, 2FAS, "
                                                        "Bitwarden, Ente Auth and others")),
                           .action =
                               [this] {
                                   chooseAndImportFromApp(this, _services);
                               }},
        SettingsRowOptions{.name = QStringLiteral("settings-export-app"),
                           .icon = ui::Icon::Upload,
                           .title = t(QStringLiteral("Export for another app…")),
                           .subtitle = t(QStringLiteral("An Aegis vault locked with a password, "
                                                        "or a plain file for apps that read "
                                                        "otpauth:// links")),
                           .action =
                               [this] {
                                   exportForAnotherApp(this, _services);
                               }},
        SettingsRowOptions{.name = QStringLiteral("settings-auto-backup-row"),
                           .icon = ui::Icon::Restore,
                           .title = t(QStringLiteral("Back up automatically")),
                           .subtitle = t(QStringLiteral("After every change, a checked backup "
                                                        "is saved in a folder you choose, "
                                                        "locked with a password.")),
                           .trailing = _autoBackup,
                           .visible = _services.backups != nullptr},
        _autoBackupWhere,

        SettingsHeading{t(QStringLiteral("Language"))},
        _language,

        SettingsHeading{t(QStringLiteral("About"))},
        SettingsRowOptions{.name = QStringLiteral("settings-shortcuts"),
                           .icon = ui::Icon::Keyboard,
                           .title = t(QStringLiteral("Keyboard shortcuts")),
                           .action =
                               [this] {
                                   showKeyboardShortcuts(this);
                               }},
        SettingsRowOptions{.name = QStringLiteral("settings-clock"),
                           .icon = ui::Icon::Clock,
                           .title = t(QStringLiteral("Clock check"))},
        _clock,
        SettingsRowOptions{.name = QStringLiteral("settings-privacy"),
                           .icon = ui::Icon::Privacy,
                           .title = t(QStringLiteral("Your privacy")),
                           .subtitle = t(QStringLiteral("Codes are made on this computer and "
                                                        "work offline. Your keys never leave it "
                                                        "except in a backup you lock yourself. "
                                                        "No ads, no tracking."))},
        SettingsRowOptions{.name = QStringLiteral("settings-version"),
                           .icon = ui::Icon::Shield,
                           .title = t(QStringLiteral("Version")),
                           .subtitle = appVersion() + QStringLiteral(" \u00B7 ") +
                                       t(QStringLiteral("Build")) + QLatin1Char(' ') +
                                       QString::number(olvaBuild) + QStringLiteral(" (") +
                                       olvaBuildDate(olvaBuild) + QLatin1Char(')')},
    };
    // Rows are built here and parented to the list; the layout reparents loose widgets such as the
    // language chooser to the list.
    for (const SettingsEntry& entry : entries) {
        if (const auto* heading = std::get_if<SettingsHeading>(&entry))
            list->addWidget(_head(heading->text));
        else if (const auto* row = std::get_if<SettingsRowOptions>(&entry))
            list->addWidget(new SettingsRow(*row, content));
        else
            list->addWidget(std::get<QWidget*>(entry));
    }
    // Found again by the object name given above, since the row was built without a name in the
    // loop; _checkBiometricRow shows it later.
    _biometricRow = content->findChild<QWidget*>(QStringLiteral("settings-biometric-row"));

    connect(_biometric, &QCheckBox::clicked, this, [this](bool on) {
        // clicked has already flipped the switch; _sync turns it back to the stored value, so the
        // switch shows the new state only once the save succeeds and _sync runs again.
        _sync();
        _setBiometric(on);
    });
    // activated fires only on a user's choice, not on setCurrentIndex, so _sync moving the chooser
    // never saves anything.
    connect(_autoLock, &QComboBox::activated, this,
            [this](int index) { _save({.autoLockSeconds = _autoLock->itemData(index).toInt()}); });
    connect(_idleLock, &QComboBox::activated, this, [this](int index) {
        // A refused write would leave the chooser on the new choice; _notSaved puts every control
        // back to what is stored.
        if (!desktopSettings().setIdleLockSeconds(_idleLock->itemData(index).toInt()))
            _notSaved();
    });
    connect(_tray, &QCheckBox::clicked, this, [this](bool on) {
        if (!desktopSettings().setTrayEnabled(on))
            _notSaved();
    });
    connect(_hide, &QCheckBox::clicked, this, [this](bool on) {
        _sync();
        _save({.hideCodes = on});
    });
    connect(_erase, &QCheckBox::clicked, this, [this](bool on) {
        _sync();
        _setErase(on);
    });
    connect(_autoBackup, &QCheckBox::clicked, this, [this](bool on) {
        _sync();
        _setAutoBackup(on);
    });
    // Without a service there is nothing to listen to; the switch then stays off through _sync.
    if (_services.backups != nullptr)
        connect(_services.backups, &AutoBackup::stateChanged, this, &SettingsScreen::_sync);
    connect(_language, &QComboBox::activated, this, [this](int index) {
        const QString code = _language->itemData(index).toString();
        // Queued: the new language rebuilds every screen, this one included, which must not
        // happen inside the chooser's own signal.
        QTimer::singleShot(0, qApp, [code, self = QPointer<SettingsScreen>(this)] {
            _chooseLanguage(code, self);
        });
    });
    list->addStretch(1);

    scroll->setWidget(content);
    // The page shows through: the list paints no background of its own.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // Set on the list, so every chooser under it takes the same look.
    content->setStyleSheet(chooserStyle());
    outer->addWidget(scroll);

    connect(&desktopSettings(), &DesktopSettings::changed, this, &SettingsScreen::_sync);
    connect(_services.lock, &AppLock::changed, this, [this] {
        _sync();
        _checkBiometricRow();
    });
    // The clock note is rewritten each time the approvals report a change, since they hold the
    // offset.
    connect(_services.approvals, &Approvals::changed, this, &SettingsScreen::_syncClock);
    // The first fill; until here every control shows its default.
    _sync();
    _syncClock();
    _checkBiometricRow();
}

QWidget* SettingsScreen::_head(const QString& text) {
    // Upper-cased for display; the spacing test below looks at the text as given.
    auto* head = ui::plainLabel(text.toUpper());
    head->setProperty("role", QStringLiteral("settings-head"));
    QFont font = head->font();
    font.setPixelSize(12);
    font.setBold(true);
    // Letter spacing pulls apart the joined letters of Indic scripts; keep it for Latin headings.
    const bool latin =
        std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x0250; });
    // Code points below U+0250 cover Basic Latin through Latin Extended-B: a heading such as
    // BACKUP gets 1.4 pixels between letters, and one with any Devanagari letter gets none. An
    // empty text counts as Latin.
    if (latin)
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    head->setFont(font);
    head->setStyleSheet(QStringLiteral("color: %1; padding: 18px 14px 6px 14px;")
                            .arg(QColor::fromRgba(hud::accent).name()));
    return head;
}

void SettingsScreen::_sync() {
    const AppLock* lock = _services.lock;
    // setChecked and setCurrentIndex do not emit clicked or activated, so syncing never starts a
    // save.
    _biometric->setChecked(lock->biometric());
    _hide->setChecked(lock->hideCodes());
    _erase->setChecked(lock->eraseAfter10());
    const int index = _autoLock->findData(lock->autoLockSeconds());
    _autoLock->setCurrentIndex(index);
    // The idle chooser is matched against the desktop settings, not the lock.
    _idleLock->setCurrentIndex(_idleLock->findData(desktopSettings().idleLockSeconds()));
    // Off whenever the switch is disabled, whatever is stored.
    _tray->setChecked(desktopSettings().trayEnabled() && _tray->isEnabled());

    QString where;
    // With no shared key store, or none in use, the text stays empty and the note is hidden.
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
    // backups is dereferenced below only when autoBackup is true, and autoBackup already requires
    // it to be non-null.
    _autoBackup->setChecked(autoBackup);
    // The folder as the user chose it: shown as plain text.
    _autoBackupWhere->setText(autoBackup ? t(QStringLiteral("Backups go to:")) + QLatin1Char(' ') +
                                               QDir::toNativeSeparators(_services.backups->folder())
                                         : QString());
    _autoBackupWhere->setVisible(autoBackup);
}

void SettingsScreen::_syncClock() {
    // An empty offset shows the matching text; otherwise its size is shown without a sign, so an
    // offset of -42 reads "off by 42 s."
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
    // _biometricRow is touched only while the page still exists; the row stays hidden until the
    // check answers.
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
    // _sync does not cover the language chooser, so it is reset here by hand.
    _language->setCurrentIndex(_language->findData(appLang().value()));
}

// Takes the page as a QPointer instead of using this, because setting the language rebuilds
// screens and may destroy the page while setLang runs.
QCoro::Task<void> SettingsScreen::_chooseLanguage(QString code, QPointer<SettingsScreen> screen) {
    auto setting = setLang(code);
    const bool stored = co_await setting;
    // A new language rebuilt every screen; one that could not be stored left this one.
    if (!stored && screen)
        screen->_notSaved();
}

QCoro::Task<void> SettingsScreen::_save(LockSettingsChange change) {
    QPointer<SettingsScreen> self(this);
    // A failed save shows a message instead of passing the exception on; either way the page is
    // then re-synced.
    try {
        auto saving = _services.lock->saveSettings(change);
        co_await saving;
    } catch (const std::exception&) {
        if (self)
            _snack(t(QStringLiteral("The setting could not be saved.")));
    }
    // Runs after success and failure alike, so the controls show what is stored, new or old.
    if (self)
        _sync();
}

QCoro::Task<void> SettingsScreen::_changePin() {
    QPointer<SettingsScreen> self(this);
    auto checking = confirmIdentity(this, _services);
    const bool confirmed = co_await checking;
    // A refused confirmation or a page that is gone ends here; the PIN screen is pushed only after
    // a confirmed identity.
    if (!confirmed || !self)
        co_return;
    auto pushing = SetupPinScreen::pushChange(this, _services);
    co_await pushing;
}

QCoro::Task<void> SettingsScreen::_setBiometric(bool on) {
    QPointer<SettingsScreen> self(this);
    // Turning biometrics on needs a successful biometric check first; turning them off saves at
    // once.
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
    // Also reached when the row is hidden for lack of the service.
    if (backups == nullptr)
        co_return;
    // Turning backups off needs no confirmation; the message shows only if the page still exists.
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
    // Set inside the seal step and read after it; the step captures it by reference, which holds
    // because this frame waits for sealing to end.
    std::optional<AutoBackupFailure> failure;
    auto sealing = sealWithNewPassword(
        this, [backups, folder = *folder, &failure](QString password) -> QCoro::Task<void> {
            auto enabling = backups->enable(folder, password);
            failure = co_await enabling;
        });
    const std::optional<QString> password = co_await sealing;
    // No password means the step never ran; a page that is gone has nobody left to tell.
    if (!password || !self)
        co_return;
    // Enabling reports a failure as a value rather than an exception, so the seal step completes
    // either way and the outcome is told here.
    _snack(failure ? autoBackupFailureText(*failure)
                   : t(QStringLiteral("Automatic backups are on. The first one is saved.")));
}

QCoro::Task<void> SettingsScreen::_setErase(bool on) {
    QPointer<SettingsScreen> self(this);
    // Turning erase on and turning it off both need the identity confirmed.
    auto checking = confirmIdentity(this, _services);
    const bool confirmed = co_await checking;
    if (!confirmed || !self)
        co_return;
    auto saving = _save({.eraseAfter10 = on});
    co_await saving;
}

QCoro::Task<void> SettingsScreen::exportBackup() {
    QPointer<SettingsScreen> self(this);
    // Read once: this copy is what gets sealed and what the saved file is checked against, even if
    // the vault changes meanwhile.
    const QList<OtpAccount> accounts = _services.vault->accounts();
    if (accounts.isEmpty()) {
        _snack(t(QStringLiteral("There is nothing to back up yet.")));
        co_return;
    }
    auto checking = confirmIdentity(this, _services);
    // Asked only when there is something to back up, so an empty vault never prompts.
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
        // A backup error carries its own message, translated here; any other exception gets the
        // general one.
        if (self)
            _snack(t(error.message()));
        co_return;
    } catch (const std::exception&) {
        if (self)
            _snack(t(QStringLiteral("The backup could not be made.")));
        co_return;
    }
    // Without a password the dialog was cancelled and nothing was sealed.
    if (!password || !self)
        co_return;
    // Today's local date from the app clock names the file.
    const QDate today =
        QDateTime::fromMSecsSinceEpoch(Clock::current().nowMillis()).toLocalTime().date();
    // The sealed text is written as UTF-8 under a dated default name; the picker gives the final
    // path.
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
        // Any result other than Matches counts as a failed write.
        if (check == BackupCheck::Matches) {
            // Only a checked file is noted as a backup made, and only when the automatic backup
            // service exists.
            if (_services.backups != nullptr)
                _services.backups->noteBackupMade();
            // %1 is the number of accounts sealed, as in "Backup saved and checked: 12 accounts".
            _snack(t(QStringLiteral("Backup saved and checked: %1 accounts")).arg(accounts.size()));
        } else {
            // A file that did not read back is deleted, so it cannot be mistaken for a good backup
            // later.
            QFile::remove(saved.path);
            _snack(t(QStringLiteral(
                "The saved backup did not read back correctly, so it was removed. Try again.")));
        }
        break;
    }
    case FilePicker::SaveOutcome::Cancelled:
        // A cancelled save dialog is left without a message.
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
    // Shown for a file that cannot be read and for any failure that has no message of its own.
    const QString notABackup = t(QStringLiteral("This is not a TAVERO Authenticator backup file."));
    // A file far larger than any backup is refused unread, before a password is asked: read
    // whole on this thread it would freeze the app or exhaust its memory. Reading stops past
    // the bound too, for files that do not tell their size (devices, pipes).
    QFile file(*path);
    // A file that cannot be opened and one that Backup::readFile refuses both end as "not a
    // backup".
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
        // The accounts from the last try that opened the file.
        QList<OtpAccount> accounts;
        // The message of a failure other than a wrong password; empty after a successful try.
        QString failure;
    };
    // Shared, so the check that runs inside the dialog and this coroutine see the same results.
    auto opened = std::make_shared<Opened>();
    // Shared, not copied: each try reads the same bytes (text that is not UTF-8 is not a backup,
    // and no UTF-16 copy of a large file is made).
    const QByteArray read = std::move(*bytes);
    // A coroutine the dialog calls once for each password tried.
    const PasswordCheck check =
        [read, opened, notABackup](QString password) -> QCoro::Task<std::optional<QString>> {
        try {
            auto opening = Backup::restoreFile(read, password);
            opened->accounts = co_await opening;
            // A success clears a failure left by an earlier try.
            opened->failure.clear();
        } catch (const BackupError& error) {
            // A wrong password goes back to the dialog as text, which keeps it open for another
            // try; every other outcome returns nothing, which ends the dialog, with any failure
            // left in opened.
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
    // The dialog closed with a password but the file did not open; its message is shown instead of
    // restoring.
    if (!opened->failure.isEmpty()) {
        _snack(opened->failure);
        co_return;
    }
    const QList<OtpAccount> accounts = opened->accounts;
    if (!self)
        co_return;
    // first counts the accounts added, second those already here.
    std::pair<int, int> counts;
    try {
        // The accounts are added only after the dialog has closed.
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
    // Five new and two present read "Restored 5 · already here 2"; with none present, the second
    // part is left out.
    if (present > 0)
        message += QStringLiteral(" · ") + t(QStringLiteral("already here")) + QLatin1Char(' ') +
                   QString::number(present);
    _snack(message);
}

} // namespace keywell

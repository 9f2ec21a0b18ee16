#include "codes_screen.h"

#include "engine/account_code.h"
#include "engine/clock.h"
#include "engine/now_seconds.h"
#include "i18n/i18n.h"
#include "screens/account_qr_dialog.h"
#include "screens/backup_banner.h"
#include "screens/clipboard_clearing.h"
#include "screens/code_display.h"
#include "screens/codes_list_model.h"
#include "screens/codes_list_view.h"
#include "screens/codes_timing.h"
#include "screens/confirm_identity.h"
#include "store/app_lock.h"
#include "store/approvals.h"
#include "store/vault.h"
#include "ui/context_menu.h"
#include "ui/dialog.h"
#include "ui/hud_colors.h"
#include "ui/icons.h"
#include "ui/message_bar.h"
#include "ui/plain_text.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace keywell {

CodesTiming& codesTiming() {
    static CodesTiming timing;
    return timing;
}

namespace {

constexpr qint64 bannerThresholdSeconds = 15;
// How long "Undo" is offered after a delete.
constexpr int undoDisplayMs = 8000;

// The account as a person tells it from the others: "GitHub (work)", or the one name it has.
QString accountName(const OtpAccount& account) {
    if (account.issuer.isEmpty() || account.label.isEmpty())
        return account.title();
    return account.issuer + QStringLiteral(" (") + account.label + QLatin1Char(')');
}

// The vault's putBack as a change whose failure _keep reports; an account added anew meanwhile
// is simply there already.
QCoro::Task<void> putBack(Vault* vault, OtpAccount account, int position) {
    auto putting = vault->putBack(std::move(account), position);
    co_await putting;
}

// The empty list's picture and words; in a short window (a large scale) the picture gives way
// rather than be cut.
class EmptyState final : public QWidget {
public:
    using QWidget::QWidget;
    void setPicture(QWidget* picture) { _picture = picture; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (_picture == nullptr || layout() == nullptr)
            return;
        int wanted = layout()->sizeHint().height();
        if (_picture->isHidden())
            wanted += _picture->sizeHint().height() + layout()->spacing();
        _picture->setVisible(height() >= wanted);
    }

private:
    QWidget* _picture = nullptr;
};

QWidget* makeEmptyState(QWidget* parent) {
    auto* empty = new EmptyState(parent);
    empty->setObjectName(QStringLiteral("codes-empty"));
    auto* layout = new QVBoxLayout(empty);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(14);
    auto* icon = ui::plainLabel(QString(), empty);
    icon->setPixmap(ui::iconPixmap(ui::Icon::QrScanner, hud::withAlpha(hud::accent, 0.85), 96,
                                   parent->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    auto* title = ui::plainLabel(t(QStringLiteral("No accounts yet")), empty);
    title->setObjectName(QStringLiteral("empty-title"));
    title->setAlignment(Qt::AlignCenter);
    auto* text = ui::plainLabel(
        t(QStringLiteral("Click \uFF0B to scan the QR code a website shows when you turn on 2-step "
                         "sign-in, or to type its key.")),
        empty);
    text->setObjectName(QStringLiteral("empty-text"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    // Fixed width: a wrapped label that is only capped gets a one-line height when it wraps.
    text->setFixedWidth(420);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    empty->setPicture(icon);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    return empty;
}

QString vaultNoticeText(const Vault& vault) {
    const VaultLoadState state = vault.loadState();
    if (state == VaultLoadState::RestoredPrevious)
        return t(QStringLiteral("Your saved accounts were damaged, so their last good copy was "
                                "put back. The latest change may be missing.")) +
               QLatin1Char(' ') + t(QStringLiteral("Accounts in the last good copy:")) +
               QLatin1Char(' ') + QString::number(vault.restoredCount());
    if (state == VaultLoadState::Unreadable)
        return t(QStringLiteral("Your saved accounts could not be read. They are kept aside "
                                "unchanged; accounts you add now are saved separately."));
    return t(QStringLiteral("The secure store could not be opened. Your saved accounts are "
                            "untouched; changes cannot be saved until the app is restarted."));
}

} // namespace

CodesScreen::CodesScreen(Services services, QWidget* parent)
    : QWidget(parent), _services(services), _layout(new QVBoxLayout(this)),
      _notice(new QWidget(this)), _empty(makeEmptyState(this)), _banner(new QWidget(this)),
      _bannerText(ui::plainLabel(QString(), _banner)), _search(new QLineEdit(this)),
      _model(new CodesListModel(services.vault, this)), _view(new CodesListView(_model, this)),
      _noMatches(ui::plainLabel(t(QStringLiteral("No matches")), this)) {
    setObjectName(QStringLiteral("codes-screen"));
    // Holds the keyboard when nothing on it does, so typed letters reach the search.
    setFocusPolicy(Qt::ClickFocus);
    _layout->setContentsMargins(20, 16, 20, 0);
    _layout->setSpacing(12);

    _notice->setObjectName(QStringLiteral("vault-notice"));
    _notice->setAttribute(Qt::WA_StyledBackground);
    auto* noticeLayout = new QHBoxLayout(_notice);
    noticeLayout->setContentsMargins(14, 10, 14, 10);
    _noticeText = ui::plainLabel(QString(), _notice);
    _noticeText->setObjectName(QStringLiteral("vault-notice-text"));
    _noticeText->setWordWrap(true);
    noticeLayout->addWidget(_noticeText);
    _notice->hide();
    _layout->addWidget(_notice);

    _banner->setObjectName(QStringLiteral("clock-banner"));
    _banner->setAttribute(Qt::WA_StyledBackground);
    auto* bannerLayout = new QHBoxLayout(_banner);
    bannerLayout->setContentsMargins(14, 10, 14, 10);
    bannerLayout->setSpacing(12);
    auto* clock = ui::plainLabel(QString(), _banner);
    clock->setPixmap(
        ui::iconPixmap(ui::Icon::Clock, QColor::fromRgba(hud::amber), 22, devicePixelRatioF()));
    _bannerText->setObjectName(QStringLiteral("clock-banner-text"));
    _bannerText->setWordWrap(true);
    bannerLayout->addWidget(clock, 0, Qt::AlignTop);
    bannerLayout->addWidget(_bannerText, 1);
    _banner->hide();
    _layout->addWidget(_banner);
    if (_services.backups != nullptr)
        _layout->addWidget(new BackupBanner(*_services.backups, this));

    _search->setObjectName(QStringLiteral("codes-search"));
    _search->setPlaceholderText(t(QStringLiteral("Search")));
    _search->setAccessibleName(_search->placeholderText());
    _search
        ->addAction(ui::hudIcon(ui::Icon::Search, QColor::fromRgba(hud::muted), 20),
                    QLineEdit::LeadingPosition)
        ->setText(_search->placeholderText());
    // Our own clear button: the style's one loads every image format plug-in to read its picture,
    // about a megabyte and a half of libraries for one small icon.
    QAction* clear =
        _search->addAction(ui::hudIcon(ui::Icon::Close, QColor::fromRgba(hud::muted), 20),
                           QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("codes-search-clear"));
    clear->setText(t(QStringLiteral("Clear")));
    clear->setVisible(false);
    connect(clear, &QAction::triggered, _search, &QLineEdit::clear);
    _search->hide();
    _search->installEventFilter(this);
    connect(_search, &QLineEdit::textChanged, this, [this, clear](const QString& text) {
        clear->setVisible(!text.isEmpty());
        _query = text;
        _model->setQuery(text);
    });
    _layout->addWidget(_search);

    _noMatches->setObjectName(QStringLiteral("codes-no-matches"));
    _noMatches->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _noMatches->setContentsMargins(0, 40, 0, 0);
    _noMatches->hide();
    _layout->addWidget(_view, 1);
    _layout->addWidget(_noMatches, 1);
    _layout->addWidget(_empty, 1);
    _view->installEventFilter(this);
    _view->setAccessibleName(t(QStringLiteral("Codes")));
    connect(_view, &CodesListView::tapped, this, &CodesScreen::_tap);
    connect(_view, &CodesListView::menuRequested, this,
            [this](const QString& id, const QPoint& at) { _menu(id, at); });
    connect(_view, &CodesListView::nextRequested, this, [this](const QString& id) { _next(id); });
    connect(_view, &CodesListView::deleteRequested, this, [this](const QString& id) {
        if (const OtpAccount* account = _account(id))
            _delete(*account);
    });
    connect(_view, &CodesListView::renameRequested, this, [this](const QString& id) {
        if (const OtpAccount* account = _account(id))
            _rename(*account);
    });
    // A search that leaves nothing says so, also when its one match was just deleted.
    connect(_model, &QAbstractItemModel::modelReset, this, &CodesScreen::_updateNoMatches);
    connect(_model, &QAbstractItemModel::rowsInserted, this, &CodesScreen::_updateNoMatches);
    connect(_model, &QAbstractItemModel::rowsRemoved, this, &CodesScreen::_updateNoMatches);

    // The model follows the vault by itself (it connected first); the rest of the screen
    // follows here.
    connect(_services.vault, &Vault::changed, this, &CodesScreen::_rebuild);
    // Only a change of the vault can bring a new account: the ids are gathered then, not at
    // every sign-in poll or lock change.
    connect(_services.vault, &Vault::changed, this, &CodesScreen::_showAdded);
    connect(_services.lock, &AppLock::changed, this, &CodesScreen::_rebuild);
    connect(_services.approvals, &Approvals::changed, this, &CodesScreen::_rebuild);

    // The tick is re-armed at each pass to land just after the next whole second, so every
    // countdown changes with the clock.
    _tick.setSingleShot(true);
    _tick.setTimerType(Qt::PreciseTimer);
    connect(&_tick, &QTimer::timeout, this, &CodesScreen::refresh);
    _revealTimer.setSingleShot(true);
    connect(&_revealTimer, &QTimer::timeout, this, [this] {
        _revealed.reset();
        _model->setRevealed(std::nullopt);
    });
    _model->setNow(nowSeconds(_services.approvals));
    _rebuild();
    _showAdded();
}

CodesScreen::~CodesScreen() = default;

const QHash<QString, QString>& CodesScreen::cache() const {
    return _model->cache();
}

void CodesScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _watchWindow();
    refresh();
}

void CodesScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _tick.stop();
}

void CodesScreen::_watchWindow() {
    QWidget* top = window();
    if (top == _watchedWindow || top == this)
        return;
    if (_watchedWindow)
        _watchedWindow->removeEventFilter(this);
    _watchedWindow = top;
    top->installEventFilter(this);
}

bool CodesScreen::eventFilter(QObject* watched, QEvent* event) {
    // A minimised window keeps its widgets "visible": its state says whether anyone can look.
    if (watched == _watchedWindow && event->type() == QEvent::WindowStateChange) {
        if (_inSight())
            refresh();
        else
            _tick.stop();
    }
    if (watched == _search && event->type() == QEvent::KeyPress &&
        _searchKey(static_cast<QKeyEvent*>(event)))
        return true;
    // A letter typed on the list starts a search with it (instead of the view's own jump to a
    // row by its first letters).
    if (watched == _view && event->type() == QEvent::KeyPress &&
        _startsSearch(static_cast<QKeyEvent*>(event))) {
        startSearch(static_cast<QKeyEvent*>(event)->text());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool CodesScreen::_inSight() const {
    return isVisible() && !window()->isMinimized();
}

void CodesScreen::refresh() {
    const qint64 before = _model->now();
    const qint64 now = nowSeconds(_services.approvals);
    _model->setNow(now);
    _view->advance(before, now);
    if (!_inSight()) {
        // Nobody looks: no tick until the screen or its window is shown again.
        _tick.stop();
        return;
    }
    const int tick = codesTiming().tickMs;
    const qint64 millis = Clock::current().nowMillis();
    _tick.start(int(tick - ((millis % tick) + tick) % tick) + 5);
}

void CodesScreen::_rebuild() {
    const QList<OtpAccount>& accounts = _services.vault->accounts();
    const bool empty = accounts.isEmpty();
    // While the accounts are still being read, an empty list means nothing yet: neither the
    // invitation to add one nor an empty list is shown.
    const bool loading = _services.vault->isLoading();
    _empty->setVisible(empty && !loading);
    const VaultLoadState loadState = _services.vault->loadState();
    if (loadState != VaultLoadState::Loaded && !loading)
        _noticeText->setText(vaultNoticeText(*_services.vault));
    _notice->setVisible(loadState != VaultLoadState::Loaded && !loading);
    _updateBanner();
    const bool searchable = (accounts.size() > 4 || _searchOpened) && !empty;
    if (!searchable && !_query.isEmpty()) {
        // Without a search field there must be no filter the user cannot see or clear.
        _search->clear();
    }
    _search->setVisible(searchable);
    _model->setHiding(_services.lock->hideCodes());
    _updateNoMatches();
}

void CodesScreen::_updateNoMatches() {
    const bool empty = _services.vault->accounts().isEmpty();
    const bool loading = _services.vault->isLoading();
    const bool nothingFound = !empty && !loading && _model->rowCount() == 0;
    _noMatches->setVisible(nothingFound);
    const bool hadFocus = _view->hasFocus();
    _view->setVisible(!empty && !loading && !nothingFound);
    // The list that held the keyboard went: the search field takes it, so typing goes on.
    if (hadFocus && !_view->isVisible() && _search->isVisible())
        _search->setFocus(Qt::OtherFocusReason);
}

void CodesScreen::_showAdded() {
    if (_services.vault->isLoading()) {
        // What the load brings is not "added".
        _knownIds.reset();
        return;
    }
    QSet<QString> ids;
    QString added;
    for (const OtpAccount& account : _services.vault->accounts()) {
        ids.insert(account.id);
        // New accounts are appended: the last new one brings the others above it along.
        if (_knownIds && !_knownIds->contains(account.id))
            added = account.id;
    }
    _knownIds = std::move(ids);
    if (added.isEmpty())
        return;
    // After the view has taken the new rows (it restores its old scroll position first).
    QTimer::singleShot(0, this, [this, added] {
        const QModelIndex index = _model->indexOf(added);
        if (index.isValid())
            _view->scrollTo(index, QAbstractItemView::EnsureVisible);
    });
}

void CodesScreen::_updateBanner() {
    const std::optional<qint64> offset = _services.approvals->clockOffset();
    const bool show = offset.has_value() && !_services.vault->accounts().isEmpty() &&
                      qAbs(*offset) > bannerThresholdSeconds;
    if (show) {
        const QString text = t(QStringLiteral("This computer's clock is off by")) +
                             QLatin1Char(' ') + QString::number(qAbs(*offset)) +
                             QStringLiteral(" s. ") +
                             t(QStringLiteral("Codes are corrected for it, but please turn on "
                                              "automatic date & time."));
        if (_bannerText->text() != text)
            _bannerText->setText(text);
    }
    _banner->setVisible(show);
}

const OtpAccount* CodesScreen::_account(const QString& id) const {
    for (const OtpAccount& account : _services.vault->accounts()) {
        if (account.id == id)
            return &account;
    }
    return nullptr;
}

bool CodesScreen::_hidden(const QString& id) const {
    return _services.lock->hideCodes() && _revealed != id;
}

void CodesScreen::_tap(const QString& id) {
    const OtpAccount* account = _account(id);
    if (account == nullptr)
        return;
    if (_hidden(id)) {
        _reveal(id);
        return;
    }
    // The code in sight is the one copied.
    const QString code = _model->code(*account);
    // Nothing to copy before the code exists, nor for an account without a code.
    if (!code.isEmpty() && code != codePlaceholder)
        _copy(code);
}

bool CodesScreen::_startsSearch(const QKeyEvent* event) {
    const QString text = event->text();
    const bool plain =
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
    return plain && !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace();
}

void CodesScreen::startSearch(const QString& text) {
    if (_services.vault->accounts().isEmpty())
        return;
    _searchOpened = true;
    _search->show();
    _search->setFocus(Qt::ShortcutFocusReason);
    if (!text.isEmpty()) {
        // Typed on the list: the letter goes on after what is already searched for.
        _search->end(false);
        _search->insert(text);
    } else {
        _search->selectAll();
    }
}

void CodesScreen::keyPressEvent(QKeyEvent* event) {
    // Typing a letter anywhere on the screen starts a search with it.
    if (_startsSearch(event)) {
        startSearch(event->text());
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CodesScreen::_searchKey(QKeyEvent* event) {
    if (event->modifiers() != Qt::NoModifier && event->modifiers() != Qt::KeypadModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape clears the search; once empty, a search opened by typing closes again.
        if (!_search->text().isEmpty()) {
            _search->clear();
        } else if (_searchOpened) {
            _searchOpened = false;
            setFocus(Qt::OtherFocusReason);
            _rebuild();
        } else {
            return false;
        }
        return true;
    case Qt::Key_Down:
        // Down moves into the list, on its first match.
        if (_model->rowCount() > 0) {
            _view->setFocus(Qt::TabFocusReason);
            _view->setCurrentIndex(_model->index(0));
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A search that leaves one account: Enter does what a tap on it does (copy, or reveal
        // a hidden code).
        if (_model->rowCount() == 1 && !_search->text().trimmed().isEmpty())
            _tap(_model->account(0).id);
        return true;
    default:
        return false;
    }
}

void CodesScreen::_reveal(const QString& id) {
    _revealTimer.stop();
    _revealed = id;
    _model->setRevealed(id);
    _revealTimer.start(codesTiming().revealMs);
}

QCoro::Task<void> CodesScreen::_copy(QString code) {
    if (!copyWithClearing(code, codesTiming().clipboardClearMs))
        co_return;
    const QString seconds = QString::number(CodesTiming{}.clipboardClearMs / 1000);
    auto showing =
        ui::MessageBar::show(this,
                             t(QStringLiteral("Code copied \u2014 it will be cleared in")) +
                                 QLatin1Char(' ') + seconds + QStringLiteral(" s"),
                             codesTiming().copiedMessageMs);
    co_await showing;
}

QCoro::Task<bool> CodesScreen::_keep(QCoro::Task<void> change) {
    QPointer<CodesScreen> self(this);
    bool saved = true;
    try {
        co_await change;
    } catch (const std::exception&) {
        saved = false;
    }
    // The vault has already returned its list to what is stored, and the rows follow it.
    if (!saved && self && isVisible())
        ui::MessageBar::show(this, t(QStringLiteral("The change could not be saved. Try again.")));
    co_return saved;
}

QCoro::Task<void> CodesScreen::_menu(QString id, QPoint at) {
    QPointer<CodesScreen> self(this);
    auto* menu = new ui::ContextMenu(_view->viewport(), at);
    menu->setObjectName(QStringLiteral("row-menu"));
    menu->addEntry(ui::Icon::Pencil, t(QStringLiteral("Rename")), QStringLiteral("rename"));
    menu->addEntry(ui::Icon::ArrowUp, t(QStringLiteral("Move up")), QStringLiteral("up"));
    menu->addEntry(ui::Icon::ArrowDown, t(QStringLiteral("Move down")), QStringLiteral("down"));
    menu->addEntry(ui::Icon::QrScanner, t(QStringLiteral("Show as QR code")), QStringLiteral("qr"));
    menu->addEntry(ui::Icon::Bin, t(QStringLiteral("Delete")), QStringLiteral("delete"), true);
    auto choosing = menu->exec();
    const QString result = co_await choosing;
    if (!self)
        co_return;
    const OtpAccount* found = _account(id);
    if (found == nullptr)
        co_return;
    const OtpAccount account = *found;
    if (result == QLatin1String("rename")) {
        auto renaming = _rename(account);
        co_await renaming;
    } else if (result == QLatin1String("up") || result == QLatin1String("down")) {
        auto moving = _keep(_services.vault->move(account, result == QLatin1String("up") ? -1 : 1));
        co_await moving;
    } else if (result == QLatin1String("delete")) {
        auto deleting = _delete(account);
        co_await deleting;
    } else if (result == QLatin1String("qr")) {
        auto showing = _showQr(account);
        co_await showing;
    }
}

QCoro::Task<void> CodesScreen::_showQr(OtpAccount account) {
    QPointer<CodesScreen> self(this);
    // The code holds the secret: the same check as an export.
    auto checking = confirmIdentity(this, _services);
    const bool confirmed = co_await checking;
    if (!confirmed || !self || !isVisible())
        co_return;
    auto showing = showAccountQr(this, account, accountName(account));
    co_await showing;
}

QCoro::Task<void> CodesScreen::_rename(OtpAccount account) {
    QPointer<CodesScreen> self(this);
    auto* dialog = new ui::Dialog(this, t(QStringLiteral("Rename")));
    QPointer<QLineEdit> issuer = dialog->addField(t(QStringLiteral("Website or app")),
                                                  account.issuer, QStringLiteral("rename-issuer"));
    QPointer<QLineEdit> label = dialog->addField(t(QStringLiteral("Account")), account.label,
                                                 QStringLiteral("rename-label"));
    dialog->addButton(t(QStringLiteral("Cancel")), QString(), ui::Dialog::ButtonStyle::Text);
    dialog->addButton(t(QStringLiteral("Save")), QStringLiteral("save"),
                      ui::Dialog::ButtonStyle::Filled);
    auto answering = dialog->exec();
    const QString result = co_await answering;
    if (!self || result != QLatin1String("save") || !issuer || !label)
        co_return;
    auto renaming = _keep(_services.vault->rename(account, issuer->text(), label->text()));
    co_await renaming;
}

QCoro::Task<void> CodesScreen::_delete(OtpAccount account) {
    QPointer<CodesScreen> self(this);
    // The dialog names the account, so a key pressed on the wrong row is caught here.
    auto confirming = ui::Dialog::confirm(
        this, t(QStringLiteral("Delete this account?")),
        accountName(account) + QStringLiteral("\n\n") +
            t(QStringLiteral("Make sure you have turned off 2-step sign-in on that site, or have "
                             "another way in \u2014 otherwise you may be locked out.")),
        t(QStringLiteral("Cancel")), t(QStringLiteral("Delete")));
    const bool confirmed = co_await confirming;
    if (!self || !confirmed)
        co_return;
    const auto& accounts = _services.vault->accounts();
    int position = -1;
    for (int i = 0; i < accounts.size(); ++i) {
        if (accounts[i].id == account.id)
            position = i;
    }
    if (position < 0)
        co_return;
    // The row the keyboard was on goes: the one that takes its place is selected.
    const QModelIndex shown = _model->indexOf(account.id);
    const int row = shown.isValid() ? shown.row() : -1;
    // The stored record, counter included, is what comes back on "Undo".
    const OtpAccount removed = accounts[position];
    auto removing = _keep(_services.vault->remove(removed));
    const bool saved = co_await removing;
    if (!self || !saved)
        co_return;
    if (row >= 0 && _model->rowCount() > 0)
        _view->setCurrentIndex(_model->index(qMin(row, _model->rowCount() - 1)));
    auto telling = ui::MessageBar::show(
        this, t(QStringLiteral("Deleted")) + QStringLiteral(": ") + accountName(removed),
        undoDisplayMs, t(QStringLiteral("Undo")));
    const bool undo = co_await telling;
    if (!self || !undo)
        co_return;
    // Back where it was, exactly as it was.
    auto putting = _keep(putBack(_services.vault, removed, position));
    co_await putting;
}

QCoro::Task<void> CodesScreen::_next(QString id) {
    const OtpAccount* found = _account(id);
    if (found == nullptr)
        co_return;
    // A counter that could not be stored is not advanced: its code would come again after a
    // restart.
    auto advancing = _keep(_services.vault->nextCounter(*found));
    co_await advancing;
}

} // namespace keywell

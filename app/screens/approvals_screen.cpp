/*
 * Builds and keeps up the approvals tab: a toolbar with a refresh button, a pull indicator, and a
 * scrolling column holding the invitation, waiting and unreachable blocks, the request cards and
 * the pairing rows. _sync runs on every Approvals::changed and on a one-second timer. It picks the
 * live requests, one per challenge, chooses which block shows, then hands over to _syncCards,
 * which reuses cards by challenge, and to _syncPairings, which rebuilds rows only when their
 * content changes. Refreshing, answering and removing are coroutines that check a QPointer after
 * each await, since the screen may be gone when the service replies.
 */
#include "screens/approvals_screen.h"

#include "i18n/i18n.h"
#include "screens/pairing_row.h"
#include "screens/pull_to_refresh.h"
#include "screens/sign_in_request_card.h"
#include "store/approvals.h"
#include "ui/dialog.h"
#include "ui/hud_colors.h"
#include "ui/icons.h"
#include "ui/message_bar.h"
#include "ui/plain_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace keywell {

namespace {

// Hex colour with alpha first (#AARRGGBB), the form the style sheet rules below are given.
QString css(QRgb rgb) {
    return QColor::fromRgba(rgb).name(QColor::HexArgb);
}

// The screen's own look on top of the app theme.
QString screenStyle() {
    // The %1 to %10 placeholders are filled in order by the one multi-argument arg call below.
    // Several placeholders appear in more than one rule, so changing one colour restyles all of
    // those rules at once.
    return QStringLiteral(R"(
#approvals-invite { background: %1; border: 1px solid %2; border-radius: 18px; }
#invite-title { font-size: 19px; font-weight: 800; }
#invite-text, QLabel[role="muted"] { color: %3; font-size: 14px; }
#waiting-title, #unreachable-title { font-size: 17px; font-weight: 700; }
QWidget[role="request-card"] { background: %4; border: 1px solid %5; border-radius: 18px; }
QLabel[role="request-title"] { font-size: 20px; font-weight: 800; }
QLabel[role="request-account"] { font-size: 15px; font-weight: 600; }
QLabel[role="countdown"] { color: %6; font-size: 12px; font-weight: 700; }
QLabel[role="request-prompt"] { font-size: 14px; }
QPushButton[variant="pick"] { background: %1; border: 1px solid %5; border-radius: 14px;
    font-size: 26px; font-weight: 800; }
QPushButton[variant="pick"]:hover { background: %7; }
QPushButton[variant="pick"]:focus { border: 3px solid %10; background: %7; }
QPushButton[variant="deny"] { background: transparent; color: %8; border: 1px solid %8;
    border-radius: 12px; padding: 10px 16px; font-weight: 700; }
QPushButton[variant="deny"]:hover { background: %9; }
QPushButton[variant="deny"]:focus { border: 2px solid %10; padding: 9px 15px; background: %9; }
#pairings-heading { font-size: 15px; font-weight: 800; }
QWidget[role="pairing-row"] { background: %1; border-radius: 14px; }
QLabel[role="warning"] { color: %8; font-size: 13px; }
#pairing-username { font-size: 15px; font-weight: 700; }
#refresh-indicator QLabel { color: %3; font-size: 13px; }
#approvals-list, #approvals-content { background: transparent; border: none; }
)")
        .arg(css(hud::surface), css(hud::outline), css(hud::muted),
             hud::withAlpha(hud::accent, 0.10).name(QColor::HexArgb),
             hud::withAlpha(hud::accent, 0.45).name(QColor::HexArgb), css(hud::amber),
             hud::withAlpha(hud::accent, 0.20).name(QColor::HexArgb), css(hud::warningRed),
             hud::withAlpha(hud::warningRed, 0.12).name(QColor::HexArgb), css(hud::accent));
}

// The icon is rendered as a pixmap at the parent's device pixel ratio, read once when the label is
// made, so it is sharp on scaled screens.
QLabel* iconLabel(ui::Icon icon, QRgb color, int size, QWidget* parent) {
    auto* label = ui::plainLabel(QString(), parent);
    label->setPixmap(
        ui::iconPixmap(icon, QColor::fromRgba(color), size, parent->devicePixelRatioF()));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Word-wrapped label carrying the given object name, which is what the style sheet rules select
// on.
QLabel* textLabel(const QString& text, const QString& objectName, QWidget* parent) {
    auto* label = ui::plainLabel(text, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The _cards and _rows layouts start without a parent and become owned once they are added to the
// content list and the pairings section below. The _sync call at the end sets which blocks show,
// so the first frame already matches Approvals.
ApprovalsScreen::ApprovalsScreen(Services services, QWidget* parent)
    : QWidget(parent), _services(services), _scroll(new QScrollArea(this)),
      _indicator(new QWidget(this)), _indicatorText(ui::plainLabel(QString(), _indicator)),
      _indicatorBusy(new QProgressBar(_indicator)), _cards(new QVBoxLayout),
      _rows(new QVBoxLayout) {
    setObjectName(QStringLiteral("approvals-screen"));
    // Holds the keyboard when no control does (after an answered card went), so the digit keys
    // still pick and Tab starts from the top.
    setFocusPolicy(Qt::ClickFocus);
    setStyleSheet(screenStyle());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 8, 20, 0);
    layout->setSpacing(6);

    auto* toolbar = new QHBoxLayout;
    toolbar->addStretch(1);
    auto* refreshButton = new QToolButton(this);
    refreshButton->setObjectName(QStringLiteral("approvals-refresh"));
    refreshButton->setProperty("variant", QStringLiteral("icon"));
    refreshButton->setToolTip(t(QStringLiteral("Refresh")));
    refreshButton->setAccessibleName(refreshButton->toolTip());
    refreshButton->setIcon(ui::hudIcon(ui::Icon::Refresh, QColor::fromRgba(hud::text), 22));
    refreshButton->setIconSize(QSize(22, 22));
    refreshButton->setCursor(Qt::PointingHandCursor);
    connect(refreshButton, &QToolButton::clicked, this, [this] { refresh(); });
    toolbar->addWidget(refreshButton);
    layout->addLayout(toolbar);

    // Goes the same way as the button. Each press starts another refresh, and _refreshing counts
    // them.
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, [this] { refresh(); });

    _indicator->setObjectName(QStringLiteral("refresh-indicator"));
    auto* indicatorLayout = new QVBoxLayout(_indicator);
    indicatorLayout->setContentsMargins(0, 0, 0, 4);
    indicatorLayout->setSpacing(4);
    _indicatorText->setAlignment(Qt::AlignCenter);
    _indicatorBusy->setTextVisible(false);
    _indicatorBusy->setFixedHeight(3);
    indicatorLayout->addWidget(_indicatorText);
    indicatorLayout->addWidget(_indicatorBusy);
    // Hidden until a refresh runs or the list is pulled; _updateIndicator decides when it shows.
    _indicator->hide();
    layout->addWidget(_indicator);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("approvals-content"));
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 4, 6, 24);
    list->setSpacing(14);
    // Each block is made with this screen as its parent and then moved into content, so the scroll
    // area's widget owns it.
    _invitation = _makeInvitation();
    _invitation->setParent(content);
    list->addWidget(_invitation);
    _waiting = _makeWaiting();
    _waiting->setParent(content);
    list->addWidget(_waiting);
    _unreachable = _makeUnreachable();
    _unreachable->setParent(content);
    list->addWidget(_unreachable);
    _cards->setSpacing(14);
    list->addLayout(_cards);

    _pairingsSection = new QWidget(content);
    _pairingsSection->setObjectName(QStringLiteral("approvals-pairings"));
    auto* section = new QVBoxLayout(_pairingsSection);
    section->setContentsMargins(0, 8, 0, 0);
    section->setSpacing(8);
    section->addWidget(textLabel(t(QStringLiteral("Approves sign-ins for")),
                                 QStringLiteral("pairings-heading"), _pairingsSection));
    _rows->setSpacing(6);
    section->addLayout(_rows);
    list->addWidget(_pairingsSection);
    // The stretch keeps everything at the top when the content is shorter than the viewport.
    list->addStretch(1);

    _scroll->setObjectName(QStringLiteral("approvals-list"));
    _scroll->setWidget(content);
    // Not a Tab stop of its own: it follows the focused control into view.
    _scroll->setFocusPolicy(Qt::NoFocus);
    // Resizable, so the content takes the viewport's width; with the horizontal bar off, long text
    // wraps instead of scrolling sideways.
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    layout->addWidget(_scroll, 1);

    // Pull progress drives the indicator: from 1.0 up it reads "Release to refresh". Triggered
    // starts the same refresh as the button.
    auto* pull = new PullToRefresh(_scroll);
    connect(pull, &PullToRefresh::pulled, this, [this](double progress) {
        _pull = progress;
        _updateIndicator();
    });
    connect(pull, &PullToRefresh::triggered, this, [this] { refresh(); });

    // The service signal and the timer both call the one _sync, so a countdown moving and a card
    // going at expiry take the same path.
    connect(_services.approvals, &Approvals::changed, this, &ApprovalsScreen::_sync);
    // Requests run out without a word from the service: the countdowns move once a second and
    // a card goes when its time is up.
    _tick.setInterval(1000);
    connect(&_tick, &QTimer::timeout, this, &ApprovalsScreen::_sync);
    _tick.start();
    _sync();
}

ApprovalsScreen::~ApprovalsScreen() = default;

// Shown only while there is no pairing. Its button emits pairRequested and opens nothing itself.
QWidget* ApprovalsScreen::_makeInvitation() {
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("approvals-invite"));
    card->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addWidget(iconLabel(ui::Icon::PhoneLock, hud::secondary, 56, card), 0,
                      Qt::AlignHCenter);
    auto* title = textLabel(t(QStringLiteral("One-tap sign-in for TAVERO")),
                            QStringLiteral("invite-title"), card);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* text = textLabel(
        t(QStringLiteral("Sign in to the TAVERO website, open Account → Two-factor "
                         "authentication, and scan the pairing QR. After that, approve each "
                         "sign-in here by picking the number shown on the sign-in page.")),
        QStringLiteral("invite-text"), card);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    auto* pair = new QPushButton(t(QStringLiteral("Pair for one-tap sign-in")), card);
    pair->setObjectName(QStringLiteral("approvals-pair"));
    pair->setProperty("variant", QStringLiteral("filled"));
    pair->setIcon(ui::hudIcon(ui::Icon::QrScanner, QColor::fromRgba(hud::onAccent), 22));
    pair->setIconSize(QSize(22, 22));
    pair->setCursor(Qt::PointingHandCursor);
    connect(pair, &QPushButton::clicked, this, &ApprovalsScreen::pairRequested);
    layout->addSpacing(4);
    layout->addWidget(pair, 0, Qt::AlignHCenter);
    return card;
}

QWidget* ApprovalsScreen::_makeWaiting() {
    auto* block = new QWidget(this);
    block->setObjectName(QStringLiteral("approvals-waiting"));
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 36, 0, 28);
    layout->setSpacing(10);
    layout->addWidget(iconLabel(ui::Icon::Shield, hud::secondary, 88, block), 0, Qt::AlignHCenter);
    auto* title = textLabel(t(QStringLiteral("No sign-in is waiting for approval.")),
                            QStringLiteral("waiting-title"), block);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* hint = textLabel(t(QStringLiteral("When you sign in, the request appears here.")),
                           QStringLiteral("waiting-text"), block);
    hint->setProperty("role", QStringLiteral("muted"));
    hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint);
    return block;
}

QWidget* ApprovalsScreen::_makeUnreachable() {
    auto* block = new QWidget(this);
    block->setObjectName(QStringLiteral("approvals-unreachable"));
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 28, 0, 20);
    layout->setSpacing(10);
    layout->addWidget(iconLabel(ui::Icon::Blocked, hud::amber, 64, block), 0, Qt::AlignHCenter);
    auto* title = textLabel(t(QStringLiteral("The sign-in service cannot be reached.")),
                            QStringLiteral("unreachable-title"), block);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* hint = textLabel(t(QStringLiteral("Check the internet connection. Sign-in requests "
                                            "appear here once the service answers again.")),
                           QStringLiteral("unreachable-text"), block);
    hint->setProperty("role", QStringLiteral("muted"));
    hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint);
    return block;
}

// isLive() is asked on every pass, so a request that ran out goes on the next tick even while the
// service still lists it. Example: requests A (live), B (run out), then A again from a second
// pairing give live = [A] and so one card.
void ApprovalsScreen::_sync() {
    const Approvals& approvals = *_services.approvals;
    const bool paired = !approvals.pairings().isEmpty();
    QList<SignInRequest> live;
    QSet<QString> seen;
    for (const SignInRequest& request : approvals.requests()) {
        // Two pairings of one account may list the same sign-in; one card answers it.
        if (request.isLive() && !seen.contains(request.challenge)) {
            seen.insert(request.challenge);
            live.append(request);
        }
    }
    // "Nothing waiting" only when the service said so; unreached, it may well have something.
    const bool unreachable = paired && approvals.serviceUnreachable();
    // Paired and unreachable shows the unreachable block, and cards for any still-live requests
    // remain. Paired, reachable and with no live request shows the waiting block. Unpaired shows
    // the invitation, and since live requests still reach _syncCards, any cards show as well.
    _invitation->setVisible(!paired);
    _unreachable->setVisible(unreachable);
    _waiting->setVisible(paired && live.isEmpty() && !unreachable);
    _syncCards(live);
    _pairingsSection->setVisible(paired);
    _syncPairings();
}

// Matches cards to requests by challenge. A known challenge keeps its card and only gets the fresh
// request, a new one gets a new card, and the cards left over are removed. Keeping the widgets
// keeps focus and a pressed button in place across the once-a-second passes.
void ApprovalsScreen::_syncCards(const QList<SignInRequest>& live) {
    QHash<QString, SignInRequestCard*> existing;
    for (SignInRequestCard* card : _cardList)
        existing.insert(card->request().challenge, card);

    QList<SignInRequestCard*> upcoming;
    for (const SignInRequest& request : live) {
        // take removes the match, so after the loop existing holds exactly the cards that no live
        // request claimed.
        SignInRequestCard* card = existing.take(request.challenge);
        if (card != nullptr) {
            card->setRequest(request);
        } else {
            card = new SignInRequestCard(request, _cards->parentWidget());
            // The handlers read card->request() at click time, so they answer with the latest
            // request given by setRequest, not the one the card was made with.
            connect(card, &SignInRequestCard::picked, this,
                    [this, card](qint64 number) { _answer(card->request(), true, number); });
            connect(card, &SignInRequestCard::denied, this,
                    [this, card] { _answer(card->request(), false, std::nullopt); });
        }
        upcoming.append(card);
    }
    // Gone: answered, run out, or no longer listed. Deleted later, as this may run inside one
    // of the card's own click handlers. A card that held the keyboard hands it to the next
    // request's first number, else to the screen: never on to whatever the window lists first
    // (the lock button, where the next Space would lock the app).
    for (SignInRequestCard* card : std::as_const(existing)) {
        if (card->isAncestorOf(QApplication::focusWidget())) {
            QWidget* next = nullptr;
            // The first upcoming card with a pick button takes the focus. firstPick may return
            // null, and then the search goes on to the next card.
            for (SignInRequestCard* other : std::as_const(upcoming)) {
                if ((next = other->firstPick()) != nullptr)
                    break;
            }
            if (next != nullptr)
                next->setFocus(Qt::OtherFocusReason);
            else
                setFocus(Qt::OtherFocusReason);
        }
        _cards->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    // Moves only the cards that are out of place, so the layout order ends up matching live. The
    // show() call is needed for new cards, since children added to a widget already shown start
    // hidden.
    for (int i = 0; i < upcoming.size(); ++i) {
        if (_cards->indexOf(upcoming[i]) != i) {
            _cards->removeWidget(upcoming[i]);
            _cards->insertWidget(i, upcoming[i]);
        }
        upcoming[i]->show();
    }
    _cardList = upcoming;
}

// Rebuilds every row only when the joined device, username, server and notice of each pairing
// differ from the last build, or the count differs. Otherwise the rows stay, so the timer's pass
// each second does not recreate them or take a button from under the pointer.
void ApprovalsScreen::_syncPairings() {
    const Approvals& approvals = *_services.approvals;
    // One line per pairing of everything a row shows.
    QString shown;
    QList<QString> notices;
    for (const Pairing& pairing : approvals.pairings()) {
        // lostNotice is only tested for emptiness. The sentence shown is built here from the
        // pairing's username.
        const QString notice = approvals.lostNotice(pairing).isEmpty()
                                   ? QString()
                                   : t(QStringLiteral("This computer is no longer paired with ")) +
                                         pairing.username + QLatin1Char('.');
        notices.append(notice);
        shown += pairing.device + QLatin1Char('\n') + pairing.username + QLatin1Char('\n') +
                 pairing.server + QLatin1Char('\n') + notice + QLatin1Char('\n');
    }
    if (shown == _rowsShown && _rowList.size() == approvals.pairings().size())
        return;
    _rowsShown = shown;
    for (PairingRow* row : std::as_const(_rowList)) {
        _rows->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    _rowList.clear();
    for (int i = 0; i < approvals.pairings().size(); ++i) {
        // notices[i] lines up with pairings()[i] because both loops walk the same list in the same
        // order.
        auto* row = new PairingRow(approvals.pairings()[i], notices[i], _pairingsSection);
        // The removal handler reads row->pairing() when clicked, not when connected.
        connect(row, &PairingRow::removeRequested, this, [this, row] { _remove(row->pairing()); });
        _rows->addWidget(row);
        _rowList.append(row);
    }
}

// Example: Key_3 gives position 2, the third choice; Key_0 gives -1, and letters lie past 8, so
// both are refused. Keypad digits count because KeypadModifier is masked off, while any other
// modifier, such as Ctrl, refuses the key.
bool ApprovalsScreen::pickByKey(const QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int position = event->key() - Qt::Key_1;
    if (modifiers != Qt::NoModifier || position < 0 || position > 8)
        return false;
    // The card the keyboard is on, else the first one.
    SignInRequestCard* card = _cardList.isEmpty() ? nullptr : _cardList.first();
    // The card that holds the focus replaces the first-card default; with no focused card, the
    // first one is used.
    for (SignInRequestCard* each : std::as_const(_cardList)) {
        if (each->isAncestorOf(QApplication::focusWidget()))
            card = each;
    }
    // A digit beyond the card's choices, such as 5 when it has three, or any digit with no cards
    // at all, returns false so the key is not swallowed.
    if (card == nullptr || position >= card->request().choices.size())
        return false;
    card->pressPick(position);
    return true;
}

// Keys that pick nothing go to the base class, which passes them on to the parent.
void ApprovalsScreen::keyPressEvent(QKeyEvent* event) {
    if (pickByKey(event))
        return;
    QWidget::keyPressEvent(event);
}

// A running refresh comes before the pull. While busy, the bar is indeterminate (range 0 to 0).
// With no refresh, a pull of 0.42 shows "Pull to refresh" with the bar at 42, and 1.0 or more
// shows "Release to refresh". With neither, the text is left as it was, but the whole indicator
// hides.
void ApprovalsScreen::_updateIndicator() {
    const bool busy = _refreshing > 0;
    if (busy) {
        _indicatorText->setText(t(QStringLiteral("Refreshing…")));
        _indicatorBusy->setRange(0, 0);
    } else if (_pull > 0) {
        _indicatorText->setText(_pull >= 1.0 ? t(QStringLiteral("Release to refresh"))
                                             : t(QStringLiteral("Pull to refresh")));
        _indicatorBusy->setRange(0, 100);
        _indicatorBusy->setValue(int(_pull * 100));
    }
    _indicator->setVisible(busy || _pull > 0);
}

// _refreshing counts overlapping refreshes, so the indicator stays until the last one ends. If the
// screen is gone after the poll, the count is left alone.
QCoro::Task<void> ApprovalsScreen::refresh() {
    QPointer<ApprovalsScreen> self(this);
    ++_refreshing;
    _updateIndicator();
    Approvals* approvals = _services.approvals;
    auto polling = approvals->refresh();
    co_await polling;
    if (!self)
        co_return;
    --_refreshing;
    _updateIndicator();
}

// _answering holds the challenge from the moment the answer is sent until the reply, so repeated
// picks, or a pick and then a deny on one card, send only once. The reply text goes through t and
// shows in a message bar. If the screen was destroyed meanwhile, nothing is shown.
QCoro::Task<void> ApprovalsScreen::_answer(SignInRequest request, bool approve,
                                           std::optional<qint64> pick) {
    // A second tap while the first answer travels would only earn "already ended".
    if (_answering.contains(request.challenge))
        co_return;
    _answering.insert(request.challenge);
    QPointer<ApprovalsScreen> self(this);
    Approvals* approvals = _services.approvals;
    auto responding = approvals->respond(request, approve, pick);
    const QString outcome = co_await responding;
    if (!self)
        co_return;
    _answering.remove(request.challenge);
    ui::MessageBar::show(this, t(outcome));
}

// Asks first. The pairing is forgotten only when Remove is chosen and the screen still exists
// after the dialog.
QCoro::Task<void> ApprovalsScreen::_remove(Pairing pairing) {
    QPointer<ApprovalsScreen> self(this);
    auto asking = ui::Dialog::confirm(
        this, t(QStringLiteral("Stop approving sign-ins for this account?")),
        t(QStringLiteral("You can pair again any time from your security page.")),
        t(QStringLiteral("Cancel")), t(QStringLiteral("Remove")));
    const bool confirmed = co_await asking;
    if (!confirmed || !self)
        co_return;
    Approvals* approvals = _services.approvals;
    auto forgetting = approvals->forget(pairing);
    co_await forgetting;
}

} // namespace keywell

#include "home_shell.h"

#include "engine/otpauth_link.h"
#include "family/core/link.h"
#include "family/views/apps_button.h"
#include "family/views/apps_page.h"
#include "i18n/i18n.h"
#include "screens/add_menu.h"
#include "screens/approvals_screen.h"
#include "screens/codes_screen.h"
#include "screens/handle_code.h"
#include "screens/settings_screen.h"
#include "store/app_lock.h"
#include "store/approvals.h"
#include "store/pair_link.h"
#include "ui/badge.h"
#include "ui/bottom_nav_bar.h"
#include "ui/dialog.h"
#include "ui/floating_button.h"
#include "ui/hud_colors.h"
#include "ui/icons.h"
#include "ui/plain_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace keywell {

namespace {

constexpr int navHeight = 66;
// The add button keeps clear of the codes list's scroll bar at the right edge.
constexpr int fabRightMargin = 40;

} // namespace

HomeShell::HomeShell(Services services, QWidget* parent, int tab)
    : QWidget(parent), _services(services), _tab(tab), _layout(new QVBoxLayout(this)),
      _nav(new ui::BottomNavBar(this)),
      _fab(new ui::FloatingButton(ui::Icon::Plus, t(QStringLiteral("Add account")), this)) {
    setObjectName(QStringLiteral("home-shell"));
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    _layout->addWidget(_makeTitleBar());

    _nav->addTab(ui::Icon::Password, t(QStringLiteral("Codes")), QStringLiteral("codes"));
    _nav->addTab(ui::Icon::VerifiedUser, t(QStringLiteral("Approve")), QStringLiteral("approve"));
    _nav->addTab(ui::Icon::Settings, t(QStringLiteral("Settings")), QStringLiteral("settings"));
    connect(_nav, &ui::BottomNavBar::tabSelected, this, &HomeShell::selectTab);

    _fab->setObjectName(QStringLiteral("fab-add"));
    connect(_fab, &QPushButton::clicked, this, &HomeShell::addAccount);
    // Linked texts go where scanned ones go.
    _handleCode = [services = _services](QWidget* context, QString text) {
        return handleCode(context, services, std::move(text));
    };

    _body = _makeBody(_tab);
    // Whoever gives the shell the keyboard (a closed page whose control is gone) gives it to
    // the tab's body, not to the first control of the window.
    setFocusProxy(_body);
    _layout->addWidget(_body, 1);
    _layout->addWidget(_nav);
    _nav->setCurrentIndex(_tab);
    _fab->setVisible(_tab == CodesTab);

    connect(_services.approvals, &Approvals::changed, this, &HomeShell::_updateBadge);
    // Requests run out without a notice from the service; recounted once a second while any
    // is live (see _updateBadge).
    _badgeTimer.setInterval(1000);
    connect(&_badgeTimer, &QTimer::timeout, this, &HomeShell::_updateBadge);
    _updateBadge();

    // A pairing made anywhere (add menu, linked pairing code) shows where it takes effect.
    connect(_services.approvals, &Approvals::paired, this, [this] { selectTab(ApproveTab); });

    connect(&olvaLinkQueue(), &OlvaLinkQueue::changed, this, [this] { _drain(); });
}

void HomeShell::addAccount() {
    selectTab(CodesTab);
    emit addRequested();
    showAddMenu(this, _services);
}

void HomeShell::startSearch() {
    selectTab(CodesTab);
    if (auto* codes = qobject_cast<CodesScreen*>(_body))
        codes->startSearch();
}

void HomeShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The keyboard starts on the tab's body (typing there searches the codes).
    _body->setFocus(Qt::OtherFocusReason);
}

void HomeShell::keyPressEvent(QKeyEvent* event) {
    // The digit keys pick a sign-in number also from the tabs or the title bar.
    if (auto* approvals = qobject_cast<ApprovalsScreen*>(_body);
        approvals != nullptr && approvals->pickByKey(event))
        return;
    // Letters typed on the title bar, the tabs or the add button search the codes too.
    auto* codes = qobject_cast<CodesScreen*>(_body);
    const QString text = event->text();
    const bool plain =
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
    if (codes != nullptr && plain && !text.isEmpty() && text.at(0).isPrint() &&
        !text.at(0).isSpace()) {
        codes->startSearch(text);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool HomeShell::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Polling and the drain begin once the first frame is on screen, not while it is built.
    if (event->type() == QEvent::Paint && !_drawn) {
        _drawn = true;
        QTimer::singleShot(0, this, [this] {
            _started = true;
            _afterFirstFrame();
        });
    }
    return handled;
}

HomeShell::~HomeShell() = default;

QWidget* HomeShell::_makeTitleBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("title-bar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(60);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(20, 0, 14, 0);
    layout->setSpacing(12);
    auto* shield = ui::plainLabel(QString(), bar);
    shield->setPixmap(
        ui::iconPixmap(ui::Icon::Shield, QColor::fromRgba(hud::accent), 26, devicePixelRatioF()));
    auto* title = ui::plainLabel(t(QStringLiteral("TAVERO Authenticator")), bar);
    title->setObjectName(QStringLiteral("title-text"));
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setMinimumWidth(40);
    auto* lock = new QToolButton(bar);
    lock->setObjectName(QStringLiteral("lock-now"));
    lock->setProperty("variant", QStringLiteral("icon"));
    lock->setToolTip(t(QStringLiteral("Lock now")));
    lock->setAccessibleName(lock->toolTip());
    lock->setIcon(ui::hudIcon(ui::Icon::Lock, QColor::fromRgba(hud::text), 24));
    lock->setIconSize(QSize(24, 24));
    lock->setCursor(Qt::PointingHandCursor);
    connect(lock, &QToolButton::clicked, this, [this] { _services.lock->lockNow(); });
    layout->addWidget(shield);
    layout->addWidget(title, 1);
    layout->addWidget(lock);
    // Help and the family's apps, over the current page.
    auto* apps = new OlvaAppsButton(bar);
    connect(apps, &OlvaAppsButton::openRequested, this, [this] {
        auto* page = new OlvaAppsPage(this);
        page->exec();
    });
    layout->addWidget(apps);
    return bar;
}

QWidget* HomeShell::_makeBody(int tab) {
    switch (tab) {
    case ApproveTab: {
        auto* approvals = new ApprovalsScreen(_services, this);
        connect(approvals, &ApprovalsScreen::pairRequested, this,
                [this] { showAddMenu(this, _services); });
        return approvals;
    }
    case SettingsTab:
        return new SettingsScreen(_services, this);
    default:
        return new CodesScreen(_services, this);
    }
}

void HomeShell::selectTab(int tab) {
    if (tab < CodesTab || tab > SettingsTab)
        return;
    _nav->setCurrentIndex(tab);
    if (tab == _tab)
        return;
    _tab = tab;
    // The body that is left is disposed, with its timers.
    QWidget* next = _makeBody(tab);
    const bool hadFocus =
        _body->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == _body;
    _layout->replaceWidget(_body, next);
    setFocusProxy(next);
    delete _body;
    _body = next;
    // The body that was left had the keyboard: the new one takes it.
    if (hadFocus || QApplication::focusWidget() == nullptr)
        _body->setFocus(Qt::OtherFocusReason);
    _fab->setVisible(tab == CodesTab);
    _fab->place(navHeight + 20, fabRightMargin);
}

int HomeShell::liveRequestCount() const {
    int count = 0;
    for (const SignInRequest& request : _services.approvals->requests()) {
        if (request.secondsLeft() > 0)
            ++count;
    }
    return count;
}

void HomeShell::_updateBadge() {
    const int live = liveRequestCount();
    _nav->badge(ApproveTab)->setCount(live);
    // With nothing to run out, no timer wakes the idle app.
    if (live == 0)
        _badgeTimer.stop();
    else if (!_badgeTimer.isActive())
        _badgeTimer.start();
}

void HomeShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _fab->place(navHeight + 20, fabRightMargin);
}

QCoro::Task<void> HomeShell::_afterFirstFrame() {
    QPointer<HomeShell> self(this);
    Approvals* approvals = _services.approvals;
    approvals->start();
    auto pushing = approvals->setupPush();
    co_await pushing;
    if (!self)
        co_return;
    auto draining = _drain();
    co_await draining;
}

QCoro::Task<void> HomeShell::_drain() {
    // One drain at a time, so one question at a time: links that arrive while the user is asked
    // wait in the queue (the latest of each kind) and are taken when this one is answered.
    if (_draining)
        co_return;
    struct Running {
        QPointer<HomeShell> shell;
        explicit Running(HomeShell* running) : shell(running) { shell->_draining = true; }
        ~Running() {
            if (shell)
                shell->_draining = false;
        }
    };
    const Running running(this);
    QPointer<HomeShell> self(this);
    while (isVisible() && !olvaLinkQueue().value().isEmpty()) {
        auto handling = _handleLinks(olvaLinkQueue().take());
        const bool goOn = co_await handling;
        if (!goOn || !self)
            co_return;
    }
}

QCoro::Task<bool> HomeShell::_handleLinks(QList<OlvaLinkIn> links) {
    QPointer<HomeShell> self(this);
    for (const OlvaLinkIn& link : links) {
        if (!self || !isVisible())
            co_return false;
        if (link.path == QLatin1String("approvals")) {
            selectTab(ApproveTab);
            auto refreshing = _services.approvals->refresh();
            co_await refreshing;
            continue;
        }
        const std::optional<QString> text = linkText(link);
        if (!text || !_handleCode)
            continue;
        // Any web page can start such a link: nothing is paired or added until the user says so.
        auto asking = _confirmLink(link.path, *text);
        const bool confirmed = co_await asking;
        if (!self)
            co_return false;
        if (!confirmed)
            continue;
        auto handling = _handleCode(this, *text);
        const bool handled = co_await handling;
        if (!self)
            co_return false;
        if (handled && link.path == QLatin1String("pair"))
            selectTab(ApproveTab);
    }
    co_return true;
}

QCoro::Task<bool> HomeShell::_confirmLink(QString path, QString text) {
    if (path == QLatin1String("pair")) {
        const std::optional<PairLink> pairing = parsePairLink(text);
        auto asking =
            ui::Dialog::confirm(this, t(QStringLiteral("Pair with this sign-in service?")),
                                pairing ? pairing->server : text, t(QStringLiteral("Cancel")),
                                t(QStringLiteral("Pair")));
        const bool confirmed = co_await asking;
        co_return confirmed;
    }
    const std::optional<OtpAccount> account = parseOtpAuth(text);
    QString what = text.left(200);
    if (account)
        what = account->title();
    else if (text.startsWith(QLatin1String("otpauth-migration:"), Qt::CaseInsensitive))
        what = t(QStringLiteral("Import from Google Authenticator"));
    auto asking =
        ui::Dialog::confirm(this, t(QStringLiteral("Add this account?")), what,
                            t(QStringLiteral("Cancel")), t(QStringLiteral("Add account")));
    const bool confirmed = co_await asking;
    co_return confirmed;
}

} // namespace keywell

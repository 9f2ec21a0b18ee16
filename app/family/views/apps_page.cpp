#include "family/views/apps_page.h"

#include "family/core/build_number.h"
#include "family/core/hookup.h"
#include "family/core/link_text.h"
#include "family/core/profile.h"
#include "family/core/registry.h"
#include "family/views/app_tile.h"
#include "family/views/section_header.h"
#include "family/views/widget_update_prompt.h"
#include "i18n/i18n.h"
#include "ui/emoji_view.h"
#include "ui/flow_layout.h"
#include "ui/host_window.h"
#include "ui/hud_colors.h"
#include "ui/icons.h"
#include "ui/message_bar.h"
#include "ui/plain_text.h"
#include "ui/wrapping_label.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace keywell {

namespace {

const QString selfId = QStringLiteral("authenticator");

QLabel* text(const QString& content, QWidget* parent, const QString& role = {},
             const QString& name = {}) {
    // Plain text: names and details come from outside.
    auto* label = new ui::WrappingLabel(content, parent);
    if (!role.isEmpty())
        label->setProperty("role", role);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

QLabel* icon(ui::Icon which, QRgb colour, int size, QWidget* parent) {
    auto* label = ui::plainLabel(QString(), parent);
    label->setPixmap(
        ui::iconPixmap(which, QColor::fromRgba(colour), size, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

QFrame* card(const QString& name) {
    auto* frame = new QFrame;
    frame->setObjectName(name);
    frame->setProperty("role", QStringLiteral("card"));
    frame->setAttribute(Qt::WA_StyledBackground);
    return frame;
}

// A small running bar standing for work in progress.
QProgressBar* busy(QWidget* parent, const QString& name, int width) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(name);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(width, 4);
    return bar;
}

QHBoxLayout* headingLine(ui::Icon which, const QString& title, QWidget* parent) {
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    line->addWidget(icon(which, hud::accent, 22, parent));
    line->addWidget(text(title, parent, QStringLiteral("card-heading")), 1);
    return line;
}

OlvaAppsPage::SelfUpdateSource& selfUpdateSource() {
    static OlvaAppsPage::SelfUpdateSource source;
    return source;
}

OlvaAppsPage::OtherUpdatesSource& otherUpdatesSource() {
    static OlvaAppsPage::OtherUpdatesSource source;
    return source;
}

QString released(qint64 build) {
    return rt(QStringLiteral("Released")) + QLatin1Char(' ') + olvaBuildDate(build);
}

} // namespace

void OlvaAppsPage::setUpdateSources(SelfUpdateSource self, OtherUpdatesSource others) {
    selfUpdateSource() = std::move(self);
    otherUpdatesSource() = std::move(others);
}

OlvaAppsPage::OlvaAppsPage(QWidget* anchor) : ui::Page(anchor, rt(QStringLiteral("TAVERO apps"))) {
    // Its look is in the theme's style sheet, under this name: a style sheet of its own would
    // have every control of the page styled twice over.
    setObjectName(QStringLiteral("olva-apps-page"));
    body()->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // The page scrolls to the control that has the keyboard; the area is no Tab stop of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(scroll);
    _list = new QVBoxLayout(inner);
    _list->setContentsMargins(20, 12, 20, 20);
    scroll->setWidget(inner);
    body()->addWidget(scroll);
    // A registry fetched in the background, or another language, shows at once.
    connect(&olvaRegistryVersion(), &ObservableInt::changed, this, &OlvaAppsPage::_redraw);
    connect(&appLang(), &AppLanguage::changed, this, [this] {
        if (auto* title = findChild<QLabel*>(QStringLiteral("title-text")); title != nullptr)
            title->setText(rt(QStringLiteral("TAVERO apps")));
        setAccessibleName(rt(QStringLiteral("TAVERO apps")));
        _redraw();
    });
    // Coming back to the app looks for updates again, unless a check runs.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive && !_checking)
                    _startCheck();
            });
    // So does the window coming back from the task bar or the tray, as the app's own lifecycle
    // counts a return, also where no window manager hands the focus back.
    _hostWindow = ui::hostWindow(this);
    if (_hostWindow != nullptr)
        _hostWindow->installEventFilter(this);
    auto loading = _load();
    Q_UNUSED(loading); // runs on by itself; every step checks that the page is still shown
    // What is installed is usually known at once, and the loading has drawn the page already.
    if (_content == nullptr)
        _redraw();
}

bool OlvaAppsPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _hostWindow && !_checking) {
        const bool restored =
            event->type() == QEvent::WindowStateChange &&
            (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized) &&
            !_hostWindow->isMinimized();
        const bool shown = event->type() == QEvent::Show && !_hostWindow->isMinimized();
        // After the window has shown itself: the check redraws the updates card.
        if (restored || shown)
            QMetaObject::invokeMethod(this, &OlvaAppsPage::_startCheck, Qt::QueuedConnection);
    }
    return ui::Page::eventFilter(watched, event);
}

void OlvaAppsPage::_startCheck() {
    auto checking = _checkUpdates();
    Q_UNUSED(checking);
}

QCoro::Task<void> OlvaAppsPage::_load() {
    QPointer<OlvaAppsPage> self(this);
    auto listing = installedOlvaApps();
    const QSet<QString> installed = co_await std::move(listing);
    auto reading = loadOlvaProfile();
    const QMap<QString, QString> profile = co_await std::move(reading);
    if (!self || self->isClosed())
        co_return;
    QMap<QString, QString> details = profile;
    const QMap<QString, QString> own = olvaProfileOf();
    for (auto entry = own.cbegin(); entry != own.cend(); ++entry) {
        if (!entry.value().trimmed().isEmpty())
            details.insert(entry.key(), entry.value());
    }
    _installed = installed;
    _details = details;
    // A check that starts now rebuilds the content itself: building it here too would lay out
    // the whole list twice before the first frame shows it.
    if (_checking) {
        _redraw();
        co_return;
    }
    auto checking = _checkUpdates();
    co_await std::move(checking);
}

QCoro::Task<void> OlvaAppsPage::_checkUpdates() {
    QPointer<OlvaAppsPage> self(this);
    if (isClosed() || _checking)
        co_return;
    _checking = true;
    _redrawUpdates();
    // This fetches the registry anew.
    auto selfChecking = selfUpdateSource() ? selfUpdateSource()(true) : olvaSelfUpdate(true);
    const std::optional<OlvaUpdate> update = co_await std::move(selfChecking);
    auto othersChecking = otherUpdatesSource() ? otherUpdatesSource()() : olvaOtherUpdates();
    const QList<OlvaUpdate> others = co_await std::move(othersChecking);
    auto listing = installedOlvaApps();
    const QSet<QString> installed = co_await std::move(listing);
    if (!self || self->isClosed())
        co_return;
    // A copy that takes no update from the app counts none.
    int count = update && olvaSelfUpdateBlock() == OlvaSelfUpdateBlock::None ? 1 : 0;
    for (const OlvaUpdate& other : others)
        count += other.install ? 0 : 1;
    olvaUpdateCount().set(count);
    _selfUpdate = update;
    _otherUpdates = others;
    _installed = installed;
    _checking = false;
    _redrawUpdates();
}

QCoro::Task<void> OlvaAppsPage::_connect() {
    QPointer<OlvaAppsPage> self(this);
    if (_connecting)
        co_return;
    _connecting = true;
    _redrawConnect();
    auto sharing = shareOlvaProfile(_details);
    const int reached = co_await std::move(sharing);
    if (!self || self->isClosed())
        co_return;
    _connecting = false;
    _redrawConnect();
    ui::MessageBar::show(
        this,
        reached < 1
            ? rt(QStringLiteral("No other TAVERO app to connect yet."))
            : rt(QStringLiteral("Connected — your other TAVERO apps now have these details.")));
}

QCoro::Task<void> OlvaAppsPage::_open(OlvaApp app) {
    QPointer<OlvaAppsPage> self(this);
    auto opening = openOlvaApp(std::move(app));
    const bool opened = co_await std::move(opening);
    if (opened || !self || self->isClosed())
        co_return;
    ui::MessageBar::show(this, rt(QStringLiteral("Could not open it.")));
}

void OlvaAppsPage::_redraw() {
    QWidget* old = _content;
    const QString wanted = old != nullptr ? _focusWanted(old) : QString();
    _connectCardShown = nullptr;
    _updatesCardShown = nullptr;
    _content = new QWidget;
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (!_installed) {
        column->addSpacing(40);
        column->addWidget(busy(_content, QStringLiteral("olva-apps-loading"), 160), 0,
                          Qt::AlignHCenter);
        column->addStretch(1);
    } else {
        _connectCardShown = _connectCard();
        column->addWidget(_connectCardShown);
        _updatesCardShown = _updatesCard();
        column->addWidget(_updatesCardShown);
        QList<OlvaApp> family = olvaApps();
        family.removeIf([](const OlvaApp& app) { return app.id == selfId; });
        for (const auto& [section, apps] : olvaBySection(family)) {
            column->addWidget(new OlvaSectionHeader(section, int(apps.size())));
            for (const OlvaApp& app : apps)
                column->addWidget(_tile(app));
        }
        column->addStretch(1);
    }
    _list->addWidget(_content);
    _content->show();
    _orderTabs();
    _refocus(_content, wanted);
    if (old != nullptr) {
        // A button of the old content may be running its own click: it goes after that.
        _list->removeWidget(old);
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
}

void OlvaAppsPage::_redrawConnect() {
    _replaceCard(_connectCardShown, &OlvaAppsPage::_connectCard);
}

void OlvaAppsPage::_redrawUpdates() {
    _replaceCard(_updatesCardShown, &OlvaAppsPage::_updatesCard);
}

void OlvaAppsPage::_replaceCard(QPointer<QWidget>& shown, QWidget* (OlvaAppsPage::*build)()) {
    // Only the card changes: the list of apps below it stays as it is.
    auto* column = _content != nullptr ? qobject_cast<QVBoxLayout*>(_content->layout()) : nullptr;
    const int place = column != nullptr && shown ? column->indexOf(shown.data()) : -1;
    if (place < 0) {
        _redraw();
        return;
    }
    const QString wanted = _focusWanted(shown);
    QWidget* fresh = (this->*build)();
    column->insertWidget(place, fresh);
    column->removeWidget(shown);
    fresh->show();
    _orderTabs();
    _refocus(fresh, wanted);
    // A button of the old card may be running its own click: it goes after that.
    shown->hide();
    shown->setParent(nullptr);
    shown->deleteLater();
    shown = fresh;
}

QString OlvaAppsPage::_focusWanted(QWidget* part) const {
    // The keyboard stays on the control it was on ("Check again", "Connect", a tile) when its
    // part of the page is built anew, also when a running bar stood in for it meanwhile and the
    // page held the keyboard.
    const QWidget* focused = QApplication::focusWidget();
    if (focused != nullptr && part->isAncestorOf(focused))
        return focused->objectName();
    return focused == this ? _focusAwayName : QString();
}

void OlvaAppsPage::_refocus(QWidget* fresh, const QString& wanted) {
    _focusAwayName.clear();
    if (wanted.isEmpty())
        return;
    auto* again = fresh->findChild<QWidget*>(wanted);
    if (again != nullptr && (again->focusPolicy() & Qt::TabFocus) && again->isEnabled()) {
        again->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Gone for now: the page keeps the keyboard, so that it does not jump elsewhere.
    _focusAwayName = wanted;
    setFocus(Qt::OtherFocusReason);
}

void OlvaAppsPage::_orderTabs() {
    // A card built anew joins the end of the window's Tab chain: Tab goes down the page as it is
    // shown, from the back control through the cards to the last tile.
    auto* column = _content != nullptr ? qobject_cast<QVBoxLayout*>(_content->layout()) : nullptr;
    if (column == nullptr)
        return;
    QWidget* previous = findChild<QWidget*>(QStringLiteral("page-back"));
    const auto follow = [&previous](QWidget* control) {
        if ((control->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
            return;
        if (previous != nullptr)
            QWidget::setTabOrder(previous, control);
        previous = control;
    };
    for (int index = 0; index < column->count(); ++index) {
        QWidget* part = column->itemAt(index)->widget();
        if (part == nullptr)
            continue;
        follow(part);
        for (QWidget* control : part->findChildren<QWidget*>())
            follow(control);
    }
}

void OlvaAppsPage::keyPressEvent(QKeyEvent* event) {
    // Enter presses the focused button, as Space does (the number block's Enter too).
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        if (button != nullptr && isAncestorOf(button) && button->isEnabled()) {
            button->click();
            return;
        }
    }
    ui::Page::keyPressEvent(event);
}

QWidget* OlvaAppsPage::_connectCard() {
    QFrame* frame = card(QStringLiteral("olva-connect-card"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(10);
    layout->addLayout(
        headingLine(ui::Icon::Hub, rt(QStringLiteral("Connect my TAVERO apps")), frame));
    layout->addWidget(text(
        rt(QStringLiteral(
            "Shares these details with every TAVERO app on this device, so you enter them once.")),
        frame, QStringLiteral("muted")));

    auto* chips = new QWidget(frame);
    chips->setObjectName(QStringLiteral("olva-chips"));
    auto* flow = new ui::FlowLayout(chips, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString& key : olvaProfileKeys()) {
        const QString value = _details.value(key);
        if (value.isEmpty())
            continue;
        auto* chip = ui::plainLabel(olvaProfileLabel(key) + QStringLiteral(": ") + value, chips);
        chip->setObjectName(QStringLiteral("olva-chip-") + key);
        chip->setProperty("role", QStringLiteral("chip"));
        flow->addWidget(chip);
    }
    const bool anyChip = flow->count() > 0;
    if (anyChip) {
        layout->addWidget(chips);
    } else {
        delete chips;
        layout->addWidget(text(rt(QStringLiteral("Nothing to share yet — details you give another "
                                                 "TAVERO app on this computer appear here.")),
                               frame, QStringLiteral("muted"),
                               QStringLiteral("olva-nothing-to-share")));
    }

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    if (_connecting) {
        actions->addWidget(busy(frame, QStringLiteral("olva-connecting"), 60));
    } else {
        auto* connectButton = new QPushButton(rt(QStringLiteral("Connect")), frame);
        connectButton->setObjectName(QStringLiteral("olva-connect"));
        connectButton->setProperty("variant", QStringLiteral("filled"));
        connectButton->setIcon(ui::hudIcon(ui::Icon::Link, QColor::fromRgba(hud::onAccent), 18));
        connectButton->setCursor(Qt::PointingHandCursor);
        connectButton->setEnabled(anyChip);
        connect(connectButton, &QPushButton::clicked, this, [this] {
            auto connecting = _connect();
            Q_UNUSED(connecting);
        });
        actions->addWidget(connectButton);
    }
    layout->addLayout(actions);
    return frame;
}

QWidget* OlvaAppsPage::_updatesCard() {
    QFrame* frame = card(QStringLiteral("olva-updates-card"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(10);
    QHBoxLayout* head = headingLine(ui::Icon::Update, rt(QStringLiteral("Updates")), frame);
    if (_checking) {
        head->addWidget(busy(frame, QStringLiteral("olva-checking"), 40));
    } else {
        auto* again = new QToolButton(frame);
        again->setObjectName(QStringLiteral("olva-check-again"));
        again->setProperty("variant", QStringLiteral("icon"));
        again->setIcon(ui::hudIcon(ui::Icon::Refresh, QColor::fromRgba(hud::text), 20));
        again->setIconSize(QSize(20, 20));
        again->setToolTip(rt(QStringLiteral("Check again")));
        again->setAccessibleName(again->toolTip());
        again->setCursor(Qt::PointingHandCursor);
        connect(again, &QToolButton::clicked, this, &OlvaAppsPage::_startCheck);
        head->addWidget(again);
    }
    layout->addLayout(head);

    const std::optional<OlvaApp> self = olvaAppById(selfId);
    // A copy that takes no update from the app says why, and where its updates come from.
    const OlvaSelfUpdateBlock block = olvaSelfUpdateBlock();
    const bool selfOffered = _selfUpdate && block == OlvaSelfUpdateBlock::None;
    const QString selfStatus = block != OlvaSelfUpdateBlock::None ? olvaSelfUpdateBlockText(block)
                               : _selfUpdate                      ? released(_selfUpdate->build)
                                             : rt(QStringLiteral("Up to date"));
    layout->addWidget(_updateRow(self ? self->emoji : QString(), rt(QStringLiteral("This app")),
                                 selfStatus,
                                 selfOffered ? _selfUpdate : std::optional<OlvaUpdate>(),
                                 QStringLiteral("self"), block == OlvaSelfUpdateBlock::None));
    bool siblingRow = false;
    for (const OlvaUpdate& offer : _otherUpdates) {
        if (offer.install)
            continue;
        siblingRow = true;
        layout->addWidget(_updateRow(offer.app.emoji, offer.app.name, released(offer.build), offer,
                                     offer.app.id));
    }
    if (!_checking && !_selfUpdate && !siblingRow && block == OlvaSelfUpdateBlock::None)
        layout->addWidget(text(rt(QStringLiteral("All your TAVERO apps are up to date.")), frame,
                               QStringLiteral("muted"), QStringLiteral("olva-all-up-to-date")));
    return frame;
}

QWidget* OlvaAppsPage::_updateRow(const QString& emoji, const QString& title,
                                  const QString& subtitle, const std::optional<OlvaUpdate>& offer,
                                  const QString& name, bool doneMark) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("olva-update-row-") + name);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(12);
    auto* mark = new ui::EmojiView(emoji, 22, row);
    mark->setMinimumWidth(34);
    line->addWidget(mark);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(text(title, row, QStringLiteral("tile-name")));
    texts->addWidget(
        text(subtitle, row, QStringLiteral("muted"), QStringLiteral("olva-update-status")));
    line->addLayout(texts, 1);
    if (offer) {
        auto* update = new QPushButton(rt(QStringLiteral("Update")), row);
        update->setObjectName(QStringLiteral("olva-update-") + name);
        update->setCursor(Qt::PointingHandCursor);
        // Several rows have an "Update" button: a screen reader says which app it is for.
        update->setAccessibleDescription(title + QStringLiteral(", ") + subtitle);
        const OlvaUpdate chosen = *offer;
        connect(update, &QPushButton::clicked, this, [this, chosen] {
            auto updating = runOlvaUpdate(std::make_shared<WidgetUpdatePrompt>(this), chosen);
            Q_UNUSED(updating);
        });
        line->addWidget(update);
    } else if (doneMark) {
        QLabel* done = icon(ui::Icon::Check, hud::secondary, 24, row);
        done->setObjectName(QStringLiteral("olva-up-to-date-") + name);
        line->addWidget(done);
    }
    return row;
}

QWidget* OlvaAppsPage::_tile(const OlvaApp& app) {
    auto* tile = new OlvaAppTile(app.emoji, app.name, olvaAbout(app));
    tile->setObjectName(QStringLiteral("olva-app-") + app.id);
    tile->setCursor(Qt::PointingHandCursor);
    connect(tile, &QAbstractButton::clicked, this, [this, app] {
        auto opening = _open(app);
        Q_UNUSED(opening);
    });
    return tile;
}

} // namespace keywell

#include "message_bar.h"

#include "i18n/i18n.h"
#include "ui/hud_colors.h"
#include "ui/icons.h"
#include "ui/overlay.h"
#include "ui/plain_text.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace keywell::ui {

namespace {
const QString barName = QStringLiteral("message-bar");
// Clear of the bottom navigation bar and the add button.
constexpr int bottomMargin = 88;
// Below the title bar, when the bottom would cover what the user just used.
constexpr int topMargin = 68;

// Where `widget` (or, in a list, its row) is, in `host`'s coordinates.
QRect usedPlace(QWidget* widget, QWidget* host, const QPoint* at) {
    if (auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget());
        view != nullptr && widget == view->viewport()) {
        widget = view;
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        const QModelIndex index = at != nullptr
                                      ? view->indexAt(view->viewport()->mapFrom(host, *at))
                                      : view->currentIndex();
        if (!index.isValid())
            return {};
        const QRect row = view->visualRect(index);
        return QRect(view->viewport()->mapTo(host, row.topLeft()), row.size());
    }
    return QRect(widget->mapTo(host, QPoint(0, 0)), widget->size());
}

// The controls the user just used: the one with the keyboard and the one under the pointer.
QList<QRect> usedPlaces(QWidget* host, const QWidget* bar) {
    QList<QRect> places;
    QWidget* focused = QApplication::focusWidget();
    if (focused != nullptr && host->isAncestorOf(focused) && !bar->isAncestorOf(focused))
        places.append(usedPlace(focused, host, nullptr));
    const QPoint pointer = host->mapFromGlobal(QCursor::pos());
    if (host->rect().contains(pointer)) {
        QWidget* under = host->childAt(pointer);
        if (under != nullptr && under != bar && !bar->isAncestorOf(under))
            places.append(usedPlace(under, host, &pointer));
    }
    return places;
}
} // namespace

MessageBar* MessageBar::current(QWidget* anchor) {
    QWidget* host = overlayHost(anchor);
    return host != nullptr ? host->findChild<MessageBar*>(barName, Qt::FindDirectChildrenOnly)
                           : nullptr;
}

QCoro::Task<bool> MessageBar::show(QWidget* anchor, QString text, int displayMs,
                                   QString actionText) {
    if (MessageBar* previous = current(anchor))
        previous->close(false);
    auto* bar = new MessageBar(anchor, text, displayMs, actionText);
    const Completion<bool> result = bar->_result;
    co_return co_await result;
}

MessageBar::MessageBar(QWidget* anchor, const QString& text, int displayMs,
                       const QString& actionText)
    : QWidget(overlayHost(anchor)), _displayMs(displayMs) {
    setObjectName(barName);
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 10, 10, 10);
    layout->setSpacing(12);
    auto* label = plainLabel(text, this);
    label->setObjectName(QStringLiteral("message-text"));
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    if (!actionText.isEmpty()) {
        auto* action = new QPushButton(literalButtonText(actionText), this);
        action->setObjectName(QStringLiteral("message-action"));
        action->setProperty("variant", QStringLiteral("text"));
        action->setCursor(Qt::PointingHandCursor);
        connect(action, &QPushButton::clicked, this, [this] { close(true); });
        layout->addWidget(action);
    }
    if (displayMs == keptUntilActed) {
        // A message that does not go by itself can be put away.
        auto* closer = new QToolButton(this);
        closer->setObjectName(QStringLiteral("message-close"));
        closer->setProperty("variant", QStringLiteral("icon"));
        closer->setIcon(hudIcon(Icon::Close, QColor::fromRgba(hud::muted), 20));
        closer->setToolTip(t(QStringLiteral("Close")));
        closer->setAccessibleName(closer->toolTip());
        closer->setCursor(Qt::PointingHandCursor);
        connect(closer, &QToolButton::clicked, this, [this] { close(false); });
        layout->addWidget(closer);
    } else if (actionText.isEmpty()) {
        layout->setContentsMargins(18, 14, 18, 14);
    }
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] { close(false); });
    QWidget* host = parentWidget();
    host->installEventFilter(this);
    // The message speaks of the screen it was shown from and goes with it (a lock, a tab
    // change); one shown on the host itself stays until its time is up.
    if (QWidget* home = homeOf(anchor); home != nullptr)
        connect(home, &QObject::destroyed, this, [this] { close(false); });
    // A message never covers the control the user just used (a row near the bottom, a button
    // at the foot of a page): it then shows at the top instead.
    const QRect bottom = _geometryAt(false);
    for (const QRect& used : usedPlaces(host, this)) {
        if (used.isValid() && used.intersects(bottom) && !used.intersects(_geometryAt(true)))
            _atTop = true;
    }
    place();
    QWidget::show();
    raise();
    // Nothing will be drawn while the window is hidden: the time then runs from now, so a
    // message never waits for a window that may not come back.
    if (_displayMs >= 0 && !window()->isVisible())
        _timer.start(_displayMs);
}

MessageBar::~MessageBar() {
    if (!_closed) {
        _closed = true;
        _result.complete(false);
        emit closed(false);
    }
}

void MessageBar::close(bool actionTaken) {
    if (_closed)
        return;
    _closed = true;
    _timer.stop();
    hide();
    setObjectName(QString());
    _result.complete(actionTaken);
    emit closed(actionTaken);
    deleteLater();
}

QRect MessageBar::_geometryAt(bool top) {
    const QRect area = parentWidget()->rect();
    const int width = qMin(560, area.width() - 32);
    setFixedWidth(width);
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    const int y = top ? area.top() + topMargin : area.bottom() + 1 - bottomMargin - height;
    return QRect(area.center().x() - width / 2, y, width, height);
}

void MessageBar::place() {
    setGeometry(_geometryAt(_atTop));
}

bool MessageBar::event(QEvent* event) {
    // The display time runs from the first time the message is drawn.
    if (event->type() == QEvent::Paint && _displayMs >= 0 && !_timer.isActive() && !_closed)
        _timer.start(_displayMs);
    return QWidget::event(event);
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

} // namespace keywell::ui

#include "message_bar.h"

#include "ui/overlay.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace keywell::ui {

namespace {
const QString barName = QStringLiteral("message-bar");
// Clear of the bottom navigation bar and the add button.
constexpr int bottomMargin = 88;
} // namespace

MessageBar* MessageBar::current(QWidget* anchor) {
    QWidget* host = overlayHost(anchor);
    return host != nullptr ? host->findChild<MessageBar*>(barName, Qt::FindDirectChildrenOnly)
                           : nullptr;
}

QCoro::Task<bool> MessageBar::show(QWidget* anchor, QString text, int durationMs,
                                   QString actionText) {
    QWidget* host = overlayHost(anchor);
    if (MessageBar* previous = current(anchor))
        previous->close(false);
    auto* bar = new MessageBar(host, text, durationMs, actionText);
    const Completion<bool> result = bar->_result;
    co_return co_await result;
}

MessageBar::MessageBar(QWidget* host, const QString& text, int durationMs,
                       const QString& actionText)
    : QWidget(host) {
    setObjectName(barName);
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 10, 10, 10);
    layout->setSpacing(12);
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("message-text"));
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    if (!actionText.isEmpty()) {
        auto* action = new QPushButton(actionText, this);
        action->setObjectName(QStringLiteral("message-action"));
        action->setProperty("variant", QStringLiteral("text"));
        action->setCursor(Qt::PointingHandCursor);
        connect(action, &QPushButton::clicked, this, [this] { close(true); });
        layout->addWidget(action);
    } else {
        layout->setContentsMargins(18, 14, 18, 14);
    }
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] { close(false); });
    _timer.start(durationMs);
    host->installEventFilter(this);
    place();
    QWidget::show();
    raise();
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

void MessageBar::place() {
    const QRect area = parentWidget()->rect();
    const int width = qMin(560, area.width() - 32);
    setFixedWidth(width);
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry(area.center().x() - width / 2, area.bottom() + 1 - bottomMargin - height, width,
                height);
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

} // namespace keywell::ui

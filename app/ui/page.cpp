#include "ui/page.h"

#include "i18n/i18n.h"
#include "ui/first_focus.h"
#include "ui/hud_colors.h"
#include "ui/icons.h"
#include "ui/overlay.h"
#include "ui/plain_text.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace keywell::ui {

Page::Page(QWidget* anchor, const QString& title, bool backControl)
    : QWidget(overlayHost(anchor)), _body(new QVBoxLayout) {
    setObjectName(QStringLiteral("page"));
    // Painted in paintEvent: the root's look is a style sheet, whose colours do not reach the
    // palette that an automatic fill would use.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Holds the keyboard only when none of its controls does; never a Tab stop of its own.
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(title);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    _bar = bar;
    bar->setObjectName(QStringLiteral("title-bar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(60);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(backControl ? 8 : 20, 0, 14, 0);
    barLayout->setSpacing(8);
    if (backControl) {
        auto* back = new QToolButton(bar);
        back->setObjectName(QStringLiteral("page-back"));
        back->setProperty("variant", QStringLiteral("icon"));
        back->setIcon(hudIcon(Icon::Back, QColor::fromRgba(hud::text), 24));
        back->setIconSize(QSize(24, 24));
        back->setCursor(Qt::PointingHandCursor);
        back->setToolTip(t(QStringLiteral("Back")));
        back->setAccessibleName(back->toolTip());
        connect(back, &QToolButton::clicked, this, [this] { close(); });
        barLayout->addWidget(back);
    }
    auto* heading = plainLabel(title, bar);
    heading->setObjectName(QStringLiteral("title-text"));
    heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    barLayout->addWidget(heading, 1);
    layout->addWidget(bar);
    _body->setContentsMargins(24, 20, 24, 20);
    _body->setSpacing(12);
    layout->addLayout(_body, 1);

    QWidget* host = parentWidget();
    host->installEventFilter(this);
    setGeometry(host->rect());
    if (QWidget* home = homeOf(anchor); home != nullptr && home != this) {
        _home = home;
        connect(home, &QObject::destroyed, this, [this, home] {
            // Half destroyed by now: no keyboard goes there, nor to a control inside it.
            _home = nullptr;
            if (_returnFocus && (_returnFocus == home || home->isAncestorOf(_returnFocus)))
                _returnFocus = nullptr;
            hide();
            close();
        });
    }
}

Page::~Page() {
    // Whoever awaits the page always hears its end.
    if (!_closed) {
        _closed = true;
        _result.complete({});
    }
}

QCoro::Task<QStringList> Page::exec() {
    _returnFocus = QApplication::focusWidget();
    show();
    raise();
    // The keyboard starts in the first field of the body (Escape leaves, as the back control).
    focusFirst(this, _bar);
    const Completion<QStringList> result = _result;
    co_return co_await result;
}

void Page::close(QStringList result) {
    if (_closed)
        return;
    _closed = true;
    hide();
    // The keyboard goes back to where it was before the page opened.
    if (_returnFocus && _returnFocus->isVisible())
        _returnFocus->setFocus(Qt::OtherFocusReason);
    else if (_home && _home->isVisible())
        // The control is gone (a rebuilt row): the screen below takes the keyboard, not
        // whichever control comes first in the window (the lock button).
        _home->setFocus(Qt::OtherFocusReason);
    _result.complete(std::move(result));
    deleteLater();
}

void Page::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(hud::page));
}

bool Page::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

bool Page::focusNextPrevChild(bool next) {
    return moveFocusWithin(this, next);
}

void Page::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(event);
}

} // namespace keywell::ui

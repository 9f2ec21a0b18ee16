#include "family/views/places_host.h"

#include "family/core/places.h"
#include "family/views/place_item.h"
#include "family/views/zoom.h"
#include "ui/first_focus.h"
#include "ui/first_paint.h"
#include "ui/hud_colors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace keywell {

namespace {

constexpr int popupMaxWidth = 520;
constexpr int popupMargin = 24;

QScrollArea* scrolling(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    // The controls inside take the keyboard, not the scrolling frame around them.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The viewport and the content are see-through: the strip or the card paints the colour.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral(
            "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
            "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 16px; }"
            "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
            "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
            .arg(QColor::fromRgba(hud::outline).name()));
    return scroll;
}

// The height a scroll area's content takes at a width without scrolling: what its wrapped lines
// need, and never less than its minimum, which the scroll area keeps to.
int contentHeight(const QWidget* content, int width) {
    const int wrapped = content->hasHeightForWidth() ? content->heightForWidth(width)
                                                     : content->sizeHint().height();
    return std::max(wrapped, content->minimumSizeHint().height());
}

// The pop-up: a dimmed layer that covers the app and takes every click, wheel turn and key,
// with the item on a card in its centre (at most 520 wide, as tall as the item within the
// window, scrolling when longer) and the close button fixed in the card's top corner, outside
// what scrolls. The keyboard starts on the close button and Tab goes round the card's own
// controls; Escape closes the item as the button does. No shortcut of the app under it acts,
// except quitting.
class PlacePopup final : public QWidget {
public:
    PlacePopup(const nlohmann::json& item, QWidget* parent)
        : QWidget(parent), _id(OlvaPlaces::idOf(item)) {
        setObjectName(QStringLiteral("place-popup"));
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        _card = new QWidget(this);
        _card->setObjectName(QStringLiteral("place-popup-card"));
        _card->setAttribute(Qt::WA_StyledBackground);
        _card->setStyleSheet(
            QStringLiteral("#place-popup-card { background: %1; border-radius: 18px; }")
                .arg(QColor::fromRgba(hud::surface).name()));
        auto* inside = new QVBoxLayout(_card);
        inside->setContentsMargins(0, 0, 0, 0);
        _content = new QWidget;
        _content->setObjectName(QStringLiteral("place-popup-content"));
        auto* column = new QVBoxLayout(_content);
        column->setContentsMargins(0, 0, 0, 0);
        auto* shown = new OlvaPlaceItem(item, /*compact=*/false, _content, /*closeButton=*/false);
        column->addWidget(shown);
        _scroll = scrolling(_content, _card);
        inside->addWidget(_scroll);
        _close = olvaPlaceCloseButton(_id, shown->foreground(), _card);
        _close->raise();
        // A picture that arrives later makes the item taller.
        _content->installEventFilter(this);
    }

    QWidget* closeButton() const { return _close; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 138));
    }
    void resizeEvent(QResizeEvent*) override { _place(); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _content && event->type() == QEvent::LayoutRequest)
            QMetaObject::invokeMethod(
                this, [this] { _place(); }, Qt::QueuedConnection);
        return QWidget::eventFilter(watched, event);
    }
    bool event(QEvent* event) override {
        // Keys pressed in the pop-up are its own: the app's shortcuts stay still (only quitting
        // goes through).
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->keyCombination() != QKeyCombination(Qt::ControlModifier, Qt::Key_Q)) {
                event->accept();
                return true;
            }
        }
        return QWidget::event(event);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        if (key == Qt::Key_Escape) {
            OlvaPlaces::close(_id);
        } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
                   (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // Enter presses the focused button, as Space does.
            if (auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
                button != nullptr && _card->isAncestorOf(button))
                button->click();
        }
        event->accept();
    }
    bool focusNextPrevChild(bool next) override { return ui::moveFocusWithin(_card, next); }

private:
    void _place() {
        const int width = std::max(1, std::min(popupMaxWidth, this->width() - 2 * popupMargin));
        const int wanted = contentHeight(_content, width);
        const int height = std::max(1, std::min(wanted, this->height() - 2 * popupMargin));
        _card->setGeometry(QRect(QPoint((this->width() - width) / 2, (this->height() - height) / 2),
                                 QSize(width, height)));
        const QSize button = _close->sizeHint();
        _close->setGeometry(QRect(QPoint(width - button.width() - 8, 8), button));
    }

    QString _id;
    QWidget* _card;
    QWidget* _content;
    QScrollArea* _scroll;
    QWidget* _close;
};

} // namespace

OlvaPlacesHost::OlvaPlacesHost(QWidget* child, QWidget* parent)
    : QWidget(parent), _child(child != nullptr ? child : new QWidget),
      _layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("olva-places"));
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    _child->setParent(this);
    _layout->addWidget(_child, 1);
    connect(&OlvaPlaces::instance(), &OlvaPlaces::itemsChanged, this, &OlvaPlacesHost::_rebuild);
    connect(&OlvaPlaces::instance(), &OlvaPlaces::closedChanged, this, &OlvaPlacesHost::_rebuild);
    connect(&OlvaPlaces::instance(), &OlvaPlaces::showableChanged, this, &OlvaPlacesHost::_rebuild);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (now != nullptr && _inStrip(now) && old != nullptr && !_inStrip(old) &&
            (!_popup || !_popup->isAncestorOf(old)) && old->window() == window())
            _beforeStrip = old;
    });
    _rebuild();
}

OlvaPlacesHost::~OlvaPlacesHost() {
    // The app inside goes after this part of the host, and may still announce changes.
    disconnect(&OlvaPlaces::instance(), nullptr, this, nullptr);
}

void OlvaPlacesHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!_started) {
        _started = true;
        // The stored list is there for the first frame; the fetch (and the network set-up it
        // brings) waits until that frame is drawn.
        OlvaPlaces::start([this](std::function<void()> fetch) {
            ui::afterFirstPaint(this, 1000, std::move(fetch));
        });
    }
}

void OlvaPlacesHost::_rebuild() {
    QList<nlohmann::json> top;
    QList<nlohmann::json> bottom;
    QList<nlohmann::json> popups;
    if (OlvaPlaces::showable()) {
        const QSet<QString>& closed = OlvaPlaces::closed();
        for (const nlohmann::json& item : OlvaPlaces::items()) {
            if (closed.contains(OlvaPlaces::idOf(item)))
                continue;
            const QString pos = OlvaPlaces::text(item, "pos");
            if (pos == QLatin1String("top"))
                top.append(item);
            else if (pos == QLatin1String("bottom"))
                bottom.append(item);
            else if (pos == QLatin1String("popup"))
                popups.append(item);
        }
    }
    const bool hadPopup = !_popup.isNull();
    QWidget* focused = QApplication::focusWidget();
    const bool stripHeldFocus = focused != nullptr && _inStrip(focused);
    if (!hadPopup)
        _returnFocus = focused;
    // The keyboard is given back only when the pop-up held it: a dialog that opened meanwhile
    // keeps it.
    const bool popupHeldFocus = hadPopup && (focused == nullptr || _popup->isAncestorOf(focused));
    // The strips and the pop-up are made again; the child stays where it is.
    for (QWidget* old : {_top.data(), _bottom.data(), _popup.data()}) {
        if (old != nullptr) {
            old->hide();
            old->deleteLater();
        }
    }
    _top = nullptr;
    _bottom = nullptr;
    _popup = nullptr;
    if (!top.isEmpty()) {
        _top = _strip(QStringLiteral("place-strip-top"), top);
        _layout->insertWidget(0, _top);
    }
    if (!bottom.isEmpty()) {
        _bottom = _strip(QStringLiteral("place-strip-bottom"), bottom);
        _layout->addWidget(_bottom);
    }
    _limitStrips();
    if (!popups.isEmpty()) {
        auto* popup = new PlacePopup(popups.constFirst(), this);
        _popup = popup;
        _placePopup();
        popup->show();
        popup->raise();
        // Keys go to the pop-up, not to the app under it: first to its close button.
        popup->closeButton()->setFocus(Qt::OtherFocusReason);
    } else if (popupHeldFocus) {
        // The keyboard goes back to where it was before the pop-up came.
        _giveBackFocus(_returnFocus);
    } else if (stripHeldFocus) {
        // The strip that had it is built again (or gone): the keyboard goes back to where it was
        // before it went into the strips, not to whichever control Qt picks (the lock button).
        _giveBackFocus(_beforeStrip);
    }
}

void OlvaPlacesHost::_giveBackFocus(QWidget* to) {
    if (to != nullptr && to->isVisible() && to->isEnabled()) {
        to->setFocus(Qt::OtherFocusReason);
        return;
    }
    // That control is gone: the app itself holds the keyboard (Tab goes on from its start).
    QWidget* app = _child;
    if (auto* zoom = qobject_cast<OlvaZoom*>(_child); zoom != nullptr && !zoom->isEmbedded())
        app = zoom->child();
    app->setFocus(Qt::OtherFocusReason);
}

bool OlvaPlacesHost::_inStrip(const QWidget* widget) const {
    for (const QWidget* strip : {_top.data(), _bottom.data()}) {
        if (strip != nullptr && (strip == widget || strip->isAncestorOf(widget)))
            return true;
    }
    return false;
}

bool OlvaPlacesHost::focusNextPrevChild(bool next) {
    if (_popup)
        return ui::moveFocusWithin(_popup, next);
    return ui::moveFocusWithin(window(), next);
}

QWidget* OlvaPlacesHost::_strip(const QString& name, const QList<nlohmann::json>& items) {
    auto* column = new QWidget;
    column->setObjectName(name + QStringLiteral("-items"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (const nlohmann::json& item : items)
        layout->addWidget(new OlvaPlaceItem(item, /*compact=*/true, column));
    QScrollArea* strip = scrolling(column, this);
    strip->setObjectName(name);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Slightly raised above the content; the items paint their own colours over it.
    strip->setStyleSheet(QStringLiteral("#%1 { background: %2; border: none; }")
                             .arg(name, QColor::fromRgba(hud::surface).name()));
    auto* shadow = new QGraphicsDropShadowEffect(strip);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, name.endsWith(QLatin1String("top")) ? 2 : -2);
    shadow->setColor(QColor(0, 0, 0, 120));
    strip->setGraphicsEffect(shadow);
    return strip;
}

void OlvaPlacesHost::_placePopup() {
    if (_popup)
        _popup->setGeometry(rect());
}

void OlvaPlacesHost::_limitStrips() {
    // Each strip is two lines of text high (more items scroll), and both together take at most
    // a quarter of the height: a strip that does not fit is left out, the bottom one first.
    int room = int(height() * stripShare);
    const int lines = OlvaPlaceItem::compactHeight();
    for (QWidget* strip : {_top.data(), _bottom.data()}) {
        if (strip == nullptr)
            continue;
        const QWidget* column = static_cast<QScrollArea*>(strip)->widget();
        const int wanted = contentHeight(column, width());
        const int shown = std::min(wanted, lines + 2);
        const bool fits = shown <= room && height() > 0;
        strip->setVisible(fits);
        if (fits) {
            strip->setFixedHeight(std::max(1, shown));
            room -= shown;
        }
    }
}

void OlvaPlacesHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _limitStrips();
    _placePopup();
}

} // namespace keywell

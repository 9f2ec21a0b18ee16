/*
 * Places the app's main widget between optional strips of placements at the top and bottom, and
 * lays a pop-up over it. On each change to the items or the closed set, _rebuild sorts the open
 * items by "pos", discards the old strips and pop-up, and builds new ones while the child stays in
 * place. Strip heights are capped to a share of the host's height and the pop-up covers the whole
 * host; both are recomputed on every resize.
 */
#include "link/olva_places_host.h"

#include "link/olva_place_item.h"
#include "link/olva_places.h"
#include "ui/first_paint.h"
#include "ui/hud_colors.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace keywell {

namespace {

constexpr double stripShare = 0.30;
constexpr int popupMaxWidth = 520;

QScrollArea* scrolling(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    scroll->setStyleSheet(
        QStringLiteral(
            "QScrollArea { background: transparent; }"
            "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
            "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
            "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
            "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
            .arg(QColor::fromRgba(hud::outline).name()));
    return scroll;
}

// The pop-up: a dimmed layer that covers the app and takes every click and wheel turn, with the
// item on a card in its centre (at most 520 wide, as tall as the item within the window,
// scrolling when longer). Only the item's close button ends it.
class PlacePopup final : public QWidget {
public:
    PlacePopup(const nlohmann::json& item, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("place-popup"));
        // Without a system background, the translucent black fill in paintEvent dims the app
        // behind the layer instead of hiding it.
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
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
        column->addWidget(new OlvaPlaceItem(item, /*compact=*/false, _content));
        inside->addWidget(scrolling(_content, _card));
        // A picture that arrives later makes the item taller.
        _content->installEventFilter(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 138));
    }
    void resizeEvent(QResizeEvent*) override { _place(); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A layout request on the content, such as one caused by a late picture, re-places the
        // card. Queueing lets the layout finish before the new height is read.
        if (watched == _content && event->type() == QEvent::LayoutRequest)
            QMetaObject::invokeMethod(
                this, [this] { _place(); }, Qt::QueuedConnection);
        return QWidget::eventFilter(watched, event);
    }
    // Accepting every press, release, double click, wheel turn and key stops them from reaching
    // the widgets under the layer.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }
    void keyPressEvent(QKeyEvent* event) override { event->accept(); }

private:
    void _place() {
        // Card width is the host's width less 48, at most 520 and at least 1: a 400 px host gives
        // 352 and a 1000 px host 520. The height follows the content at that width, within the
        // host's height less 48, and the card is centred.
        const int width = std::max(1, std::min(popupMaxWidth, this->width() - 48));
        const int wanted = _content->hasHeightForWidth() ? _content->heightForWidth(width)
                                                         : _content->sizeHint().height();
        const int height = std::max(1, std::min(wanted, this->height() - 48));
        _card->setGeometry(QRect(QPoint((this->width() - width) / 2, (this->height() - height) / 2),
                                 QSize(width, height)));
    }

    QWidget* _card;
    QWidget* _content;
};

} // namespace

// Without a child, an empty widget takes its place. The child gets stretch 1, so the strips keep
// their own heights.
OlvaPlacesHost::OlvaPlacesHost(QWidget* child, QWidget* parent)
    : QWidget(parent), _child(child != nullptr ? child : new QWidget),
      _layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("olva-places"));
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    _child->setParent(this);
    _layout->addWidget(_child, 1);
    // Either signal rebuilds everything, so closing an item removes it from the strips or the
    // pop-up.
    connect(&OlvaPlaces::instance(), &OlvaPlaces::itemsChanged, this, &OlvaPlacesHost::_rebuild);
    connect(&OlvaPlaces::instance(), &OlvaPlaces::closedChanged, this, &OlvaPlacesHost::_rebuild);
    _rebuild();
}

void OlvaPlacesHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Starting happens on the first show only. OlvaPlaces::start gets a function that defers its
    // fetch through ui::afterFirstPaint.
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
    const QSet<QString>& closed = OlvaPlaces::closed();
    for (const nlohmann::json& item : OlvaPlaces::items()) {
        // Closed ids are skipped, and a "pos" other than top, bottom or popup leaves the item
        // unshown.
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
    // The strips and the pop-up are made again; the child stays where it is.
    for (QWidget* old : {_top.data(), _bottom.data(), _popup.data()}) {
        // Old widgets are hidden at once and deleted on a later turn of the event loop; the
        // pointers are cleared right after.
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
        // The top strip goes above the child at index 0, and the bottom strip goes after it.
        _layout->insertWidget(0, _top);
    }
    if (!bottom.isEmpty()) {
        _bottom = _strip(QStringLiteral("place-strip-bottom"), bottom);
        _layout->addWidget(_bottom);
    }
    _limitStrips();
    if (!popups.isEmpty()) {
        // Only the first pop-up item is shown; the next one appears after it is closed and the
        // list is rebuilt.
        _popup = _makePopup(popups.constFirst());
        // The pop-up is not in the layout: it is sized to the whole host here and on each resize.
        _placePopup();
        _popup->show();
        _popup->raise();
        // Keys go to the pop-up, not to the app under it.
        _popup->setFocus(Qt::OtherFocusReason);
    }
}

QWidget* OlvaPlacesHost::_strip(const QString& name, const QList<nlohmann::json>& items) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (const nlohmann::json& item : items)
        layout->addWidget(new OlvaPlaceItem(item, /*compact=*/true, column));
    QScrollArea* strip = scrolling(column, this);
    strip->setObjectName(name);
    // Slightly raised above the content.
    strip->setStyleSheet(strip->styleSheet() +
                         QStringLiteral("#%1 { background: %2; border: none; }")
                             .arg(name, QColor::fromRgba(hud::surface).name()));
    column->setStyleSheet(
        QStringLiteral("background: %1;").arg(QColor::fromRgba(hud::surface).name()));
    auto* shadow = new QGraphicsDropShadowEffect(strip);
    shadow->setBlurRadius(10);
    // The shadow falls below a top strip and above a bottom strip.
    shadow->setOffset(0, name.endsWith(QLatin1String("top")) ? 2 : -2);
    shadow->setColor(QColor(0, 0, 0, 120));
    strip->setGraphicsEffect(shadow);
    return strip;
}

QWidget* OlvaPlacesHost::_makePopup(const nlohmann::json& item) {
    return new PlacePopup(item, this);
}

void OlvaPlacesHost::_placePopup() {
    if (_popup)
        _popup->setGeometry(rect());
}

void OlvaPlacesHost::_limitStrips() {
    // With the host 800 px tall a strip gets at most 240 px. A strip with less content is exactly
    // as tall as its items at the host's width, and never under 1 px.
    const int most = int(height() * stripShare);
    for (QWidget* strip : {_top.data(), _bottom.data()}) {
        if (strip == nullptr)
            continue;
        // _strip returns the scroll area made by scrolling, so the cast holds.
        const QWidget* column = static_cast<QScrollArea*>(strip)->widget();
        // Wrapped texts take the lines they need at this width.
        const int wanted = column->hasHeightForWidth() ? column->heightForWidth(width())
                                                       : column->sizeHint().height();
        strip->setFixedHeight(std::max(1, std::min(wanted, most)));
    }
}

void OlvaPlacesHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _limitStrips();
    _placePopup();
}

} // namespace keywell

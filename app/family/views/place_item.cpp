/*
 * Turns one placement item, given as JSON, into a widget, either as a one-row strip (compact) or
 * as a pop-up card. The constructor reads the item's colours and builds a row of a content column,
 * a trailing row and an optional close button. _fill then picks the pieces by the item's "type":
 * image, video, countdown, buttons, cards or slider, quote, or plain title and text. Helper
 * widgets show pictures that appear only once loaded, and cards that open their address.
 * paintEvent draws the item's background gradient when it has one.
 */
#include "family/views/place_item.h"

#include "family/core/link_text.h"
#include "family/core/places.h"
#include "family/views/countdown.h"
#include "family/views/place_pictures.h"
#include "ui/flow_layout.h"
#include "ui/hud_colors.h"
#include "ui/icons.h"
#include "ui/plain_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace keywell {

namespace {

using Json = nlohmann::json;

// Type sizes of the strips (compact) and the pop-up.
constexpr int compactTitlePx = 14;
// Strips keep fixed sizes so two lines of text fit their height.
constexpr int compactTextPx = 13;
constexpr int compactMargin = 5;
// A pop-up's card is at most this wide: its pictures are never fetched wider.
constexpr int popupWidth = 520;

QString member(const Json& item, const char* key) {
    return OlvaPlaces::text(item, key);
}

// The untrimmed text form of an entry's member ("label" of a button entry is taken as written).
QString rawMember(const Json& item, const char* key) {
    // A non-object entry, such as a bare string in "items", reads as having no members at all.
    if (!item.is_object())
        return QString();
    const auto found = item.find(key);
    return found == item.end() ? QString() : OlvaPlaces::textForm(*found);
}

// Line spacing of the default font at the given pixel size, used to size strips before any widget
// exists.
int lineHeight(int pixelSize) {
    QFont font;
    font.setPixelSize(pixelSize);
    return QFontMetrics(font).lineSpacing();
}

// Space, Return and the keypad's Enter all activate a focused picture or card.
bool activates(const QKeyEvent* event) {
    const int key = event->key();
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

// A picture from outside: nothing until it has loaded (and nothing if it fails). With a height
// it is scaled to that height; without, it keeps its own size but is never wider than the room
// it gets, its height following. With a link it opens it on a click, or on Enter or Space once
// it has the keyboard.
class PlacePicture final : public QWidget {
public:
    // The picture stays hidden until loading succeeds, so a failed picture takes no room. Its
    // height is fixed when given. Without one it reports height-for-width so it can shrink. It
    // takes keyboard focus only when it has a link to open.
    PlacePicture(const QString& src, QString link, const QString& alt, int height, int maxWidth,
                 const QColor& ring, QWidget* parent)
        : QWidget(parent), _link(std::move(link)), _height(height), _maxWidth(maxWidth),
          _ring(ring) {
        setObjectName(QStringLiteral("place-picture"));
        setAccessibleName(alt);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(height == 0);
        setSizePolicy(policy);
        if (!_link.isEmpty()) {
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::StrongFocus);
        }
        hide();
        _load(src);
    }

    // The size it shows at when it has the room, in device-independent pixels.
    QSize natural() const {
        if (!_picture)
            return QSize(0, 0);
        const QSizeF own = QSizeF(_picture->size()) / _ratio;
        if (_height > 0)
            return own.scaled(QSizeF(_maxWidth, _height), Qt::KeepAspectRatio).toSize();
        return own.toSize();
    }
    QSize sizeHint() const override { return natural(); }
    // With a fixed height the picture cannot shrink. Otherwise it may go down to 1 px wide at the
    // matching height.
    QSize minimumSizeHint() const override {
        return _height > 0 ? natural() : QSize(1, heightForWidth(1));
    }
    bool hasHeightForWidth() const override { return _height == 0; }
    // The full height is used when the width allows it; otherwise the height shrinks in
    // proportion, never below 1. For example, a natural 520×300 given 260 px is 150 px tall. The
    // product is taken in 64 bits so large sizes do not overflow.
    int heightForWidth(int width) const override {
        const QSize own = natural();
        if (own.isEmpty())
            return 0;
        return own.width() <= width ? own.height()
                                    : std::max(1, int(qint64(own.height()) * width / own.width()));
    }

protected:
    // The image is never drawn larger than its natural size. It is shrunk to fit the widget,
    // placed at the left and centred vertically. The focus ring is drawn 1 px inside the drawn
    // image.
    void paintEvent(QPaintEvent*) override {
        if (!_picture)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSize own = natural();
        const QSize shown = own.scaled(size().boundedTo(own), Qt::KeepAspectRatio);
        const QRect target(QPoint(0, (height() - shown.height()) / 2), shown);
        painter.drawImage(target, *_picture);
        if (hasFocus()) {
            painter.setPen(QPen(_ring, 2));
            painter.drawRect(target.adjusted(1, 1, -1, -1));
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Without a link, or for other buttons, the press goes to the base class like any other
        // widget.
        if (_link.isEmpty() || event->button() != Qt::LeftButton) {
            QWidget::mousePressEvent(event);
            return;
        }
        OlvaPlaces::open(_link);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (!_link.isEmpty() && activates(event)) {
            OlvaPlaces::open(_link);
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    // The bound is in device pixels. With a fixed height it is the width and height times the
    // ratio; otherwise only the width is bounded, up to OlvaPictures::maxSide in height. The ratio
    // is stored only with a successful picture, so natural() always matches the pixels it holds.
    QCoro::Task<void> _load(QString src) {
        QPointer<PlacePicture> self(this);
        const qreal ratio = devicePixelRatioF();
        const QSize bound = _height > 0 ? QSize(_maxWidth, _height) * ratio
                                        : QSize(_maxWidth * ratio, OlvaPictures::maxSide);
        auto loading = OlvaPictures::load(std::move(src), bound, QPointer<QObject>(this));
        OlvaPictures::Picture picture = co_await loading;
        // A deleted widget or a failed load ends here, and the picture stays hidden.
        if (!self || !picture)
            co_return;
        // Fetched in device pixels: drawn at this many per unit.
        _ratio = ratio;
        _picture = std::move(picture);
        if (_height > 0)
            setFixedSize(natural());
        show();
        // Showing the picture changes its size hint from zero, so the layout must be told to place
        // it again.
        updateGeometry();
    }

    QString _link;
    int _height;
    int _maxWidth;
    QColor _ring;
    OlvaPictures::Picture _picture;
    qreal _ratio = 1;
};

// A card of a "cards" or "slider" item: the whole card opens its address, on a click or on
// Enter or Space once it has the keyboard.
class PlaceCard final : public QWidget {
public:
    // WA_StyledBackground lets the plain widget paint its "#place-card" style; only a card with an
    // address gets the hand cursor and keyboard focus.
    PlaceCard(QString url, QWidget* parent) : QWidget(parent), _url(std::move(url)) {
        setObjectName(QStringLiteral("place-card"));
        setAttribute(Qt::WA_StyledBackground);
        if (!_url.isEmpty()) {
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::StrongFocus);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The card opens on release, and only if the pointer is still inside, so pressing and
        // dragging off cancels.
        if (event->button() == Qt::LeftButton && !_url.isEmpty() && rect().contains(event->pos()))
            OlvaPlaces::open(_url);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (!_url.isEmpty() && activates(event)) {
            OlvaPlaces::open(_url);
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    QString _url;
};

// A filled play triangle on a transparent 32×32 square, used as the video button's icon.
QIcon playIcon(const QColor& color) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(QPolygonF({QPointF(9, 6), QPointF(26, 16), QPointF(9, 26)}));
    return QIcon(pixmap);
}

} // namespace

// Accepts only "#" followed by exactly six hex digits, for example "#1A2B3C". Short forms such as
// "#fff", colour names and any other value give no colour.
std::optional<QColor> olvaHex(const nlohmann::json& value) {
    static const QRegularExpression pattern(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    const QString text = OlvaPlaces::textForm(value);
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return QColor(text);
}

// The close button of a placement. A click calls OlvaPlaces::close with the item's id. The 2 px
// transparent border turns the foreground colour on focus, so the ring appears without moving the
// cross.
QWidget* olvaPlaceCloseButton(const QString& id, const QColor& foreground, QWidget* parent) {
    auto* close = new QToolButton(parent);
    close->setObjectName(QStringLiteral("place-close"));
    close->setAccessibleName(rt(QStringLiteral("Close")));
    close->setToolTip(close->accessibleName());
    close->setIcon(ui::hudIcon(ui::Icon::Close, foreground, 20));
    close->setIconSize(QSize(20, 20));
    close->setCursor(Qt::PointingHandCursor);
    close->setFocusPolicy(Qt::StrongFocus);
    // The ring takes its width out of the padding, so the cross does not move when focused.
    close->setStyleSheet(QStringLiteral("QToolButton { background: transparent;"
                                        " border: 2px solid transparent; padding: 4px;"
                                        " border-radius: 16px; }"
                                        "QToolButton:hover { background: rgba(255,255,255,30); }"
                                        "QToolButton:focus { border-color: %1; }")
                             .arg(foreground.name()));
    // The button is the connection's context, so the handler goes away with it.
    QObject::connect(close, &QToolButton::clicked, close, [id] { OlvaPlaces::close(id); });
    return close;
}

// A strip is two title lines plus its top and bottom margins. For example, a 17 px line spacing
// gives 2×17 + 2×5 = 44 px.
int OlvaPlaceItem::compactHeight() {
    return 2 * lineHeight(compactTitlePx) + 2 * compactMargin;
}

// A valid "bg1" gives a gradient from bg1 to bg2, or a flat bg1 when bg2 is invalid, with text in
// "color" or white. Without bg1 nothing is painted and the text uses the hud text colour. In a
// strip the item's button goes to the trailing row beside the text; in a pop-up the content column
// receives it too, so it sits under the text.
OlvaPlaceItem::OlvaPlaceItem(const nlohmann::json& item, bool compact, QWidget* parent,
                             bool closeButton)
    : QWidget(parent), _id(OlvaPlaces::idOf(item)), _compact(compact) {
    setObjectName(QStringLiteral("place-") + _id);
    const auto colour = [&item](const char* key) {
        const auto found = item.find(key);
        return found != item.end() ? olvaHex(*found) : std::nullopt;
    };
    _from = colour("bg1");
    if (_from) {
        _to = colour("bg2").value_or(*_from);
        _foreground = colour("color").value_or(QColor(Qt::white));
    } else {
        _foreground = QColor::fromRgba(hud::text);
    }

    auto* row = new QHBoxLayout(this);
    // The right margin is small when a close button follows, and closeRoom otherwise.
    row->setContentsMargins(compact ? 14 : 20, compact ? compactMargin : 18,
                            closeButton ? 4 : closeRoom, compact ? compactMargin : 18);
    row->setSpacing(compact ? 10 : 8);
    auto* content = new QVBoxLayout;
    content->setSpacing(compact ? 0 : 6);
    // In a strip the item's own button stands to the right of its text, not under it.
    auto* trailing = new QHBoxLayout;
    trailing->setSpacing(8);
    _fill(item, content, compact ? static_cast<QBoxLayout*>(trailing) : content);
    row->addLayout(content, 1);
    // The trailing row is added even when empty. In a pop-up it stays empty because _fill was
    // given the content column for both roles.
    row->addLayout(trailing);
    if (closeButton)
        row->addWidget(olvaPlaceCloseButton(_id, _foreground, this), 0,
                       compact ? Qt::AlignVCenter : Qt::AlignTop);
}

// Builds the item's pieces according to its "type"; unknown or missing types fall back to a title
// and text. In a strip each label is capped to share two lines: one line each when a title and a
// text both exist, or two for one alone. In a pop-up the cap is 0, which means no limit.
void OlvaPlaceItem::_fill(const nlohmann::json& item, QBoxLayout* content, QBoxLayout* trailing) {
    const QString type = member(item, "type");
    const QString title = member(item, "title");
    const QString text = member(item, "text");
    const QString fg = _foreground.name();
    const QString titleStyle = QStringLiteral("color: %1; font-size: %2px; font-weight: 800;")
                                   .arg(fg)
                                   .arg(_compact ? compactTitlePx : 16);
    const QString textStyle =
        QStringLiteral("color: %1; font-size: %2px;").arg(fg).arg(_compact ? compactTextPx : 14);
    const QString smallStyle = QStringLiteral("color: %1; font-size: 12px;").arg(fg);
    // In a strip two lines in all: one each for a title and a text, two for either alone.
    const auto lines = [this](bool other) {
        return _compact ? (other ? 1 : 2) : 0;
    };
    // Only countdown and plain items get this button, and only with a non-empty "label". An empty
    // "url" leaves it disabled.
    const auto itemButton = [&] {
        const QString label = member(item, "label");
        if (!label.isEmpty())
            trailing->addWidget(_button(label, member(item, "url"), true), 0,
                                _compact ? Qt::AlignVCenter : Qt::AlignLeft);
    };

    // In a strip the picture and caption sit side by side on one row. The picture is as tall as
    // the two text lines and at most six strip heights wide. In a pop-up the picture is at most
    // the pop-up's width, with its height following.
    if (type == QLatin1String("image")) {
        const QString src = member(item, "src");
        const QString caption = member(item, "caption");
        auto* pieces = _compact ? static_cast<QBoxLayout*>(new QHBoxLayout) : content;
        if (_compact)
            content->addLayout(pieces);
        if (!src.isEmpty())
            pieces->addWidget(new PlacePicture(src, member(item, "link"), member(item, "alt"),
                                               _compact ? compactHeight() - 2 * compactMargin : 0,
                                               _compact ? 6 * compactHeight() : popupWidth,
                                               _foreground, this),
                              0, Qt::AlignVCenter);
        if (!caption.isEmpty())
            pieces->addWidget(_label(caption, smallStyle, lines(false)), 1);
    } else if (type == QLatin1String("video")) {
        // _button always creates a QPushButton, so the cast holds. Without a title the button
        // shows a play sign.
        auto* play = static_cast<QPushButton*>(
            _button(title.isEmpty() ? QStringLiteral("\u25B6") : title, member(item, "url"), true));
        // The icon uses the same dark ink as a filled button on a coloured background, and the
        // accent's ink otherwise, matching _button's colours.
        play->setIcon(
            playIcon(hasBackground() ? QColor(0x11, 0x14, 0x1C) : QColor::fromRgba(hud::onAccent)));
        content->addWidget(play, 0, _compact ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignLeft);
    } else if (type == QLatin1String("countdown")) {
        auto* pieces = _compact ? static_cast<QBoxLayout*>(new QHBoxLayout) : content;
        if (_compact) {
            pieces->setSpacing(12);
            content->addLayout(pieces);
        }
        if (!title.isEmpty())
            pieces->addWidget(_label(title, titleStyle, lines(false)), _compact ? 1 : 0);
        // The countdown type is smaller in a strip (20 px) than in a pop-up (30 px).
        pieces->addWidget(new OlvaCountdown(member(item, "until"), member(item, "after"),
                                            _foreground, this, _compact ? 20 : 30));
        itemButton();
    } else if (type == QLatin1String("buttons")) {
        auto* box = new QWidget(this);
        auto* flow = new ui::FlowLayout(box, 8);
        const auto entries = item.find("items");
        for (const Json& entry : OlvaPlaces::objectsOf(entries != item.end() ? *entries : Json())) {
            const QString label = rawMember(entry, "label");
            if (label.isEmpty())
                continue;
            flow->addWidget(_button(label, rawMember(entry, "url"),
                                    rawMember(entry, "kind") != QLatin1String("ghost")));
        }
        content->addWidget(box);
    } else if (type == QLatin1String("cards") || type == QLatin1String("slider")) {
        // In a strip the title, capped at two lines, sits left of the scrolling cards, which take
        // the rest of the row.
        if (_compact) {
            auto* pieces = new QHBoxLayout;
            pieces->setSpacing(12);
            content->addLayout(pieces);
            if (!title.isEmpty())
                pieces->addWidget(_label(title, titleStyle, 2));
            pieces->addWidget(_cards(item), 1);
        } else {
            if (!title.isEmpty())
                content->addWidget(_label(title, titleStyle));
            content->addWidget(_cards(item));
        }
    } else if (type == QLatin1String("quote")) {
        // The text is wrapped in curly quotes in italics. An author adds a dashed line, and in a
        // strip the two then share the two lines.
        const QString by = member(item, "by");
        content->addWidget(_label(QStringLiteral("\u201C") + text + QStringLiteral("\u201D"),
                                  textStyle + QStringLiteral(" font-style: italic;"),
                                  lines(!by.isEmpty())));
        if (!by.isEmpty())
            content->addWidget(_label(QStringLiteral("\u2014 ") + by, smallStyle, lines(true)));
    } else {
        if (!title.isEmpty())
            content->addWidget(_label(title, titleStyle, lines(!text.isEmpty())));
        if (!text.isEmpty())
            content->addWidget(_label(text, textStyle, lines(!title.isEmpty())));
        itemButton();
    }
    // Centres the strip's text vertically within the fixed strip height.
    if (_compact)
        content->setAlignment(Qt::AlignVCenter);
}

// Cap example: two lines at a 16 px line spacing give at most 32 px of height. Text beyond the cap
// is cut off. A maxLines of 0 leaves the height free.
QWidget* OlvaPlaceItem::_label(const QString& text, const QString& style, int maxLines) {
    auto* label = new QLabel(this);
    // Text from the service is never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("QLabel { background: transparent; %1 }").arg(style));
    if (maxLines > 0)
        label->setMaximumHeight(maxLines * label->fontMetrics().lineSpacing());
    return label;
}

// The button is disabled when there is no address. autoDefault is off, so it never becomes a
// dialog's default button on focus. Filled buttons are white with near-black ink on a coloured
// background, and accent-coloured otherwise. The outlined style swaps its 1 px margin for the 2 px
// focus border, so focus does not change the button's size.
QWidget* OlvaPlaceItem::_button(const QString& label, const QString& url, bool filled) {
    auto* button = new QPushButton(ui::literalButtonText(label), this);
    button->setObjectName(filled ? QStringLiteral("place-button") : QStringLiteral("place-ghost"));
    button->setCursor(Qt::PointingHandCursor);
    button->setEnabled(!url.isEmpty());
    button->setAutoDefault(false);
    const QString fg = _foreground.name();
    // Smaller in a strip, so a button fits its two lines.
    const QString padding = _compact ? QStringLiteral("3px 12px") : QStringLiteral("7px 15px");
    const QString size = _compact ? QStringLiteral("font-size: 13px;") : QString();
    if (filled) {
        // On a coloured background a filled button is white with near-black text.
        const QString fill =
            hasBackground() ? QStringLiteral("#FFFFFF") : QColor::fromRgba(hud::accent).name();
        const QString ink =
            hasBackground() ? QStringLiteral("#111418") : QColor::fromRgba(hud::onAccent).name();
        // The focus ring in the ink colour, inside the button's own edge.
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: 2px solid %1;"
                           " border-radius: 10px; padding: %3; font-weight: 800; %4 }"
                           "QPushButton:focus { border-color: %2; }"
                           "QPushButton:disabled { background: rgba(128,128,128,90);"
                           " border-color: transparent; color: rgba(255,255,255,120); }")
                .arg(fill, ink, padding, size));
    } else {
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: transparent; color: %1;"
                           " border: 1px solid %1; border-radius: 10px; padding: %2;"
                           " margin: 1px; font-weight: 700; %3 }"
                           "QPushButton:focus { border-width: 2px; margin: 0; }"
                           "QPushButton:disabled { color: rgba(255,255,255,110);"
                           " border-color: rgba(255,255,255,70); }")
                .arg(fg, padding, size));
    }
    connect(button, &QPushButton::clicked, this, [url] { OlvaPlaces::open(url); });
    return button;
}

// Builds a horizontally scrolling row of fixed-width cards from "items". A card with "img" shows
// that picture; one without shows its "icon" text instead. Every card shows its title, one line in
// a strip or two in a pop-up. Only pop-up cards without a picture add up to three lines of "text".
// In a strip the scroll area is exactly the text height, and a picture is 8 px shorter still,
// leaving room for the card's edges.
QWidget* OlvaPlaceItem::_cards(const nlohmann::json& item) {
    // In a strip a card is one line: a small picture or icon beside its title.
    const int cardWidth = _compact ? 170 : 190;
    const int pictureHeight = _compact ? compactHeight() - 2 * compactMargin - 8 : 110;
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("place-cards"));
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFixedHeight(_compact ? compactHeight() - 2 * compactMargin : 190);
    // The viewport's inner widget is also made transparent so the item's gradient shows behind the
    // cards.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                                         " { background: transparent; }"));
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const auto entries = item.find("items");
    const QString fg = _foreground.name();
    for (const Json& entry : OlvaPlaces::objectsOf(entries != item.end() ? *entries : Json())) {
        auto* card = new PlaceCard(rawMember(entry, "url"), row);
        card->setFixedWidth(cardWidth);
        card->setStyleSheet(QStringLiteral("#place-card { background: rgba(255,255,255,18);"
                                           " border: 2px solid transparent; border-radius: 12px; }"
                                           "#place-card:focus { border-color: %1; }")
                                .arg(fg));
        QBoxLayout* inside = _compact ? static_cast<QBoxLayout*>(new QHBoxLayout(card))
                                      : static_cast<QBoxLayout*>(new QVBoxLayout(card));
        inside->setContentsMargins(_compact ? 6 : 10, _compact ? 2 : 10, _compact ? 6 : 10,
                                   _compact ? 2 : 10);
        inside->setSpacing(_compact ? 8 : 4);
        const QString img = rawMember(entry, "img").trimmed();
        if (!img.isEmpty()) {
            // A pop-up card's picture is 20 px narrower than the card, leaving its 10 px margins
            // on each side. In a strip it may be up to twice as wide as it is tall.
            inside->addWidget(
                new PlacePicture(img, QString(), rawMember(entry, "title"), pictureHeight,
                                 _compact ? 2 * pictureHeight : cardWidth - 20, _foreground, card));
        } else {
            auto* icon = new QLabel(card);
            icon->setTextFormat(Qt::PlainText);
            icon->setText(rawMember(entry, "icon"));
            icon->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: %1;"
                                               " font-size: %2px; }")
                                    .arg(fg)
                                    .arg(_compact ? 18 : 28));
            inside->addWidget(icon);
        }
        auto* title = new QLabel(card);
        title->setTextFormat(Qt::PlainText);
        title->setText(rawMember(entry, "title"));
        title->setWordWrap(true);
        title->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: %1;"
                                            " font-weight: 700; font-size: 13px; }")
                                 .arg(fg));
        title->setMaximumHeight((_compact ? 1 : 2) * title->fontMetrics().lineSpacing());
        inside->addWidget(title, _compact ? 1 : 0);
        if (img.isEmpty() && !_compact) {
            auto* text = new QLabel(card);
            text->setTextFormat(Qt::PlainText);
            text->setText(rawMember(entry, "text"));
            text->setWordWrap(true);
            text->setStyleSheet(
                QStringLiteral("QLabel { background: transparent; color: %1; font-size: 12px; }")
                    .arg(fg));
            text->setMaximumHeight(3 * text->fontMetrics().lineSpacing());
            inside->addWidget(text);
        }
        if (!_compact)
            inside->addStretch(1);
        layout->addWidget(card);
    }
    // The stretch keeps a few cards at the left instead of spreading them across the row.
    layout->addStretch(1);
    scroll->setWidget(row);
    // Resizable makes the row take the viewport's height; its width still grows with the cards, so
    // the horizontal bar appears when they overflow.
    scroll->setWidgetResizable(true);
    return scroll;
}

void OlvaPlaceItem::paintEvent(QPaintEvent*) {
    // Items without a valid "bg1" draw no background and show whatever lies behind them.
    if (!_from)
        return;
    QPainter painter(this);
    // The gradient runs from left (bg1) to right (bg2); with bg2 missing both ends are bg1, which
    // gives a flat fill.
    QLinearGradient gradient(rect().topLeft(), rect().topRight());
    gradient.setColorAt(0, *_from);
    gradient.setColorAt(1, *_to);
    painter.fillRect(rect(), gradient);
}

} // namespace keywell

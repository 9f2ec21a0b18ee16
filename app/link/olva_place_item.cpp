/*
 * Builds the widget of one placement from its JSON entry. The constructor reads the colours, then
 * _fill picks a layout by the entry's "type" and adds labels, buttons, pictures or a card row
 * through the _label, _button, _picture and _cards helpers; a close button goes last, on the
 * right. Pictures arrive later: PlacePicture starts its own load and shows itself only once an
 * image has decoded. Buttons, linked pictures and cards open their address through
 * OlvaPlaces::open, and paintEvent draws the background gradient when one was given.
 */
#include "link/olva_place_item.h"

#include "link/olva_countdown.h"
#include "link/olva_link_text.h"
#include "link/olva_place_pictures.h"
#include "link/olva_places.h"
#include "ui/flow_layout.h"
#include "ui/hud_colors.h"
#include "ui/icons.h"
#include "ui/plain_text.h"

#include <QHBoxLayout>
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

QString member(const Json& item, const char* key) {
    return OlvaPlaces::text(item, key);
}

// The untrimmed text form of an entry's member ("label" of a button entry is taken as written).
QString rawMember(const Json& item, const char* key) {
    if (!item.is_object())
        return QString();
    const auto found = item.find(key);
    return found == item.end() ? QString() : OlvaPlaces::textForm(*found);
}

// A picture from outside: nothing until it has loaded (and nothing if it fails), then scaled to
// fit the given height, or shown at its natural size (narrowed to the width) when height is 0.
class PlacePicture final : public QLabel {
public:
    // Starts hidden and begins loading at once. Nothing waits for the load, so an empty or refused
    // source just leaves the label hidden.
    PlacePicture(const QString& src, QString link, const QString& alt, int height, int width,
                 QWidget* parent)
        : QLabel(parent), _link(std::move(link)), _height(height), _width(width) {
        setObjectName(QStringLiteral("place-picture"));
        setTextFormat(Qt::PlainText);
        setAccessibleName(alt);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (!_link.isEmpty())
            setCursor(Qt::PointingHandCursor);
        hide();
        _load(src);
    }

protected:
    // Only a left press on a picture with a link opens it, and that press is not passed on to
    // QLabel.
    void mousePressEvent(QMouseEvent* event) override {
        if (_link.isEmpty() || event->button() != Qt::LeftButton) {
            QLabel::mousePressEvent(event);
            return;
        }
        OlvaPlaces::open(_link);
    }

private:
    QCoro::Task<void> _load(QString src) {
        // The label may be deleted while the load is awaited, so the QPointer is checked before
        // any member is touched again.
        QPointer<PlacePicture> self(this);
        auto loading = OlvaPictures::load(std::move(src));
        const QImage image = co_await loading;
        if (!self || image.isNull())
            co_return;
        QImage shown = image;
        // With a height, the picture fits a box of that height and the given width, or four times
        // the height when no width is given: height 110 and width 0 on an 800 x 400 image give a
        // 440 x 110 box and a 220 x 110 picture. Without a height, only a wider picture shrinks:
        // width 488 turns 1000 x 500 into 488 x 244, while 300 x 200 stays as it is.
        if (_height > 0)
            shown = image.scaled(QSize(_width > 0 ? _width : 4 * _height, _height),
                                 Qt::KeepAspectRatio, Qt::SmoothTransformation);
        else if (_width > 0 && image.width() > _width)
            shown = image.scaledToWidth(_width, Qt::SmoothTransformation);
        setPixmap(QPixmap::fromImage(shown));
        // The fixed size makes the layout reserve exactly the shown picture, so the item grows
        // once it arrives.
        setFixedSize(shown.size());
        show();
    }

    QString _link;
    int _height;
    int _width;
};

// A card of a "cards" or "slider" item: the whole card opens its address.
class PlaceCard final : public QWidget {
public:
    PlaceCard(QString url, QWidget* parent) : QWidget(parent), _url(std::move(url)) {
        setObjectName(QStringLiteral("place-card"));
        setAttribute(Qt::WA_StyledBackground);
        if (!_url.isEmpty())
            setCursor(Qt::PointingHandCursor);
    }

protected:
    // The card opens on release, and only while the pointer is still inside, so a press dragged
    // off the card does nothing.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && !_url.isEmpty() && rect().contains(event->pos()))
            OlvaPlaces::open(_url);
    }

private:
    QString _url;
};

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

std::optional<QColor> olvaHex(const nlohmann::json& value) {
    // The pattern is anchored at both ends, so "#1a2b3c" matches, while three-digit forms,
    // eight-digit forms or text around the colour give none.
    static const QRegularExpression pattern(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    const QString text = OlvaPlaces::textForm(value);
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return QColor(text);
}

OlvaPlaceItem::OlvaPlaceItem(const nlohmann::json& item, bool compact, QWidget* parent)
    : QWidget(parent), _id(OlvaPlaces::idOf(item)), _compact(compact) {
    setObjectName(QStringLiteral("place-") + _id);
    const auto colour = [&item](const char* key) {
        const auto found = item.find(key);
        return found != item.end() ? olvaHex(*found) : std::nullopt;
    };
    // Without a "bg1" colour the item has no background and takes the theme's text colour. With
    // one, "bg2" defaults to "bg1" for a flat fill and the foreground defaults to white.
    _from = colour("bg1");
    if (_from) {
        _to = colour("bg2").value_or(*_from);
        _foreground = colour("color").value_or(QColor(Qt::white));
    } else {
        _foreground = QColor::fromRgba(hud::text);
    }

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, compact ? 8 : 18, 6, compact ? 8 : 18);
    row->setSpacing(8);
    auto* content = new QVBoxLayout;
    content->setSpacing(6);
    // The content column is filled first and takes all the stretch, so the close button stays at
    // the right edge, aligned to the top.
    _fill(item, content);
    row->addLayout(content, 1);

    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("place-close"));
    close->setAccessibleName(rt(QStringLiteral("Close")));
    close->setToolTip(close->accessibleName());
    close->setIcon(ui::hudIcon(ui::Icon::Close, _foreground, 20));
    close->setIconSize(QSize(20, 20));
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none;"
                                        " padding: 6px; border-radius: 16px; }"
                                        "QToolButton:hover { background: rgba(255,255,255,30); }"));
    // The id is copied into the lambda. Closing goes through OlvaPlaces, and the host rebuilds on
    // its closedChanged signal.
    connect(close, &QToolButton::clicked, this, [id = _id] { OlvaPlaces::close(id); });
    row->addWidget(close, 0, Qt::AlignTop);
}

// Chooses the content by "type". Any other type, including none, falls to the last branch, which
// shows a title, a text and an optional button.
void OlvaPlaceItem::_fill(const nlohmann::json& item, QVBoxLayout* content) {
    const QString type = member(item, "type");
    const QString title = member(item, "title");
    const QString fg = _foreground.name();
    const QString titleStyle =
        QStringLiteral("color: %1; font-size: 16px; font-weight: 800;").arg(fg);
    // Adds the item's own button only when it has a label; an empty "url" still adds it, but
    // disabled by _button.
    const auto itemButton = [&] {
        const QString label = member(item, "label");
        if (!label.isEmpty())
            content->addWidget(_button(label, member(item, "url"), true), 0, Qt::AlignLeft);
    };

    if (type == QLatin1String("image")) {
        const QString src = member(item, "src");
        // A compact image is 110 px tall with free width; a full one has no height limit and is at
        // most 488 px wide.
        if (!src.isEmpty())
            content->addWidget(_picture(src, member(item, "link"), member(item, "alt"),
                                        _compact ? 110 : 0, _compact ? 0 : 488));
        const QString caption = member(item, "caption");
        if (!caption.isEmpty())
            content->addWidget(
                _label(caption, QStringLiteral("color: %1; font-size: 12px;").arg(fg)));
    } else if (type == QLatin1String("video")) {
        // _button always creates a QPushButton, so the cast holds. With no title the label falls
        // back to a play sign.
        auto* play = static_cast<QPushButton*>(
            _button(title.isEmpty() ? QStringLiteral("\u25B6") : title, member(item, "url"), true));
        // On a background the filled button is white, so the icon is near-black; otherwise it
        // takes the colour drawn on the accent.
        play->setIcon(
            playIcon(hasBackground() ? QColor(0x11, 0x14, 0x1C) : QColor::fromRgba(hud::onAccent)));
        content->addWidget(play, 0, Qt::AlignLeft);
    } else if (type == QLatin1String("countdown")) {
        if (!title.isEmpty())
            content->addWidget(_label(title, titleStyle));
        content->addWidget(
            new OlvaCountdown(member(item, "until"), member(item, "after"), _foreground, this));
        itemButton();
    } else if (type == QLatin1String("buttons")) {
        auto* box = new QWidget(this);
        auto* flow = new ui::FlowLayout(box, 8);
        const auto entries = item.find("items");
        // An entry needs a "label" to get a button. A "kind" of "ghost" gives an outlined button,
        // and any other kind a filled one.
        for (const Json& entry : OlvaPlaces::objectsOf(entries != item.end() ? *entries : Json())) {
            const QString label = rawMember(entry, "label");
            if (label.isEmpty())
                continue;
            flow->addWidget(_button(label, rawMember(entry, "url"),
                                    rawMember(entry, "kind") != QLatin1String("ghost")));
        }
        content->addWidget(box);
    } else if (type == QLatin1String("cards") || type == QLatin1String("slider")) {
        if (!title.isEmpty())
            content->addWidget(_label(title, titleStyle));
        content->addWidget(_cards(item));
    } else if (type == QLatin1String("quote")) {
        // The quote text is wrapped in curly quotation marks even when empty; the author line with
        // a dash appears only when "by" is set.
        content->addWidget(
            _label(QStringLiteral("\u201C") + member(item, "text") + QStringLiteral("\u201D"),
                   QStringLiteral("color: %1; font-size: 15px; font-style: italic;").arg(fg)));
        const QString by = member(item, "by");
        if (!by.isEmpty())
            content->addWidget(_label(QStringLiteral("\u2014 ") + by,
                                      QStringLiteral("color: %1; font-size: 12px;").arg(fg)));
    } else {
        if (!title.isEmpty())
            content->addWidget(_label(title, titleStyle));
        const QString text = member(item, "text");
        if (!text.isEmpty())
            content->addWidget(_label(text, QStringLiteral("color: %1; font-size: 14px;").arg(fg)));
        itemButton();
    }
}

// With maxLines above 0 the height is capped at that many lines plus 2 px: at a line spacing of 17
// px, 2 lines give 36 px.
QWidget* OlvaPlaceItem::_label(const QString& text, const QString& style, int maxLines) {
    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    if (maxLines > 0)
        label->setMaximumHeight(maxLines * label->fontMetrics().lineSpacing() + 2);
    return label;
}

QWidget* OlvaPlaceItem::_button(const QString& label, const QString& url, bool filled) {
    auto* button = new QPushButton(ui::literalButtonText(label), this);
    button->setObjectName(filled ? QStringLiteral("place-button") : QStringLiteral("place-ghost"));
    button->setCursor(Qt::PointingHandCursor);
    // A button without an address is disabled and takes the muted disabled style. A disabled
    // button emits no clicked, so open is not reached with an empty url.
    button->setEnabled(!url.isEmpty());
    const QString fg = _foreground.name();
    if (filled) {
        // On a coloured background a filled button is white with near-black text.
        const QString fill =
            hasBackground() ? QStringLiteral("#FFFFFF") : QColor::fromRgba(hud::accent).name();
        const QString ink =
            hasBackground() ? QStringLiteral("#111418") : QColor::fromRgba(hud::onAccent).name();
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                           " border-radius: 10px; padding: 8px 16px;"
                           " font-weight: 800; }"
                           "QPushButton:disabled { background: rgba(128,128,128,90);"
                           " color: rgba(255,255,255,120); }")
                .arg(fill, ink));
    } else {
        button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1;"
                                             " border: 1px solid %1; border-radius: 10px;"
                                             " padding: 7px 15px; font-weight: 700; }"
                                             "QPushButton:disabled { color: rgba(255,255,255,110);"
                                             " border-color: rgba(255,255,255,70); }")
                                  .arg(fg));
    }
    connect(button, &QPushButton::clicked, this, [url] { OlvaPlaces::open(url); });
    return button;
}

QWidget* OlvaPlaceItem::_picture(const QString& src, const QString& link, const QString& alt,
                                 int height, int width) {
    return new PlacePicture(src, link, alt, height, width, this);
}

// Builds a horizontally scrolling row of 190 px cards, 120 px tall in a strip and 190 px in the
// pop-up.
QWidget* OlvaPlaceItem::_cards(const nlohmann::json& item) {
    constexpr int cardWidth = 190;
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("place-cards"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFixedHeight(_compact ? 120 : 190);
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
                                           " border-radius: 12px; }"));
        auto* inside = new QVBoxLayout(card);
        inside->setContentsMargins(10, 10, 10, 10);
        inside->setSpacing(4);
        // A card with an "img" shows that picture above its title, 48 or 110 px tall and at most
        // 170 px wide inside its 10 px margins. A card without one shows its "icon" as large text
        // and adds its "text" below the title.
        const QString img = rawMember(entry, "img").trimmed();
        if (!img.isEmpty()) {
            inside->addWidget(new PlacePicture(img, QString(), rawMember(entry, "title"),
                                               _compact ? 48 : 110, cardWidth - 20, card));
        } else {
            auto* icon = new QLabel(rawMember(entry, "icon"), card);
            icon->setTextFormat(Qt::PlainText);
            icon->setStyleSheet(QStringLiteral("font-size: 28px; color: %1;").arg(fg));
            inside->addWidget(icon);
        }
        auto* title = new QLabel(rawMember(entry, "title"), card);
        title->setWordWrap(true);
        title->setTextFormat(Qt::PlainText);
        title->setStyleSheet(
            QStringLiteral("color: %1; font-weight: 700; font-size: 13px;").arg(fg));
        // The title is capped at two lines and, below, the text at three, so long entries are cut
        // instead of growing the card.
        title->setMaximumHeight(2 * title->fontMetrics().lineSpacing() + 2);
        inside->addWidget(title);
        if (img.isEmpty()) {
            auto* text = new QLabel(rawMember(entry, "text"), card);
            text->setWordWrap(true);
            text->setTextFormat(Qt::PlainText);
            text->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(fg));
            text->setMaximumHeight(3 * text->fontMetrics().lineSpacing() + 2);
            inside->addWidget(text);
        }
        inside->addStretch(1);
        layout->addWidget(card);
    }
    // When the cards do not fill the width, the stretch keeps them packed to the left.
    layout->addStretch(1);
    scroll->setWidget(row);
    scroll->setWidgetResizable(true);
    return scroll;
}

// Without "bg1" nothing is drawn and the parent shows through. Otherwise a horizontal gradient
// runs from "bg1" at the left edge to "bg2" at the right.
void OlvaPlaceItem::paintEvent(QPaintEvent*) {
    if (!_from)
        return;
    QPainter painter(this);
    QLinearGradient gradient(rect().topLeft(), rect().topRight());
    gradient.setColorAt(0, *_from);
    gradient.setColorAt(1, *_to);
    painter.fillRect(rect(), gradient);
}

} // namespace keywell

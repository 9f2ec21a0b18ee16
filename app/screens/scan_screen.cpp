/*
 * Lays out the scan page and routes every way of getting a code to one ending. The camera's
 * detections, the paste field with its Use button, and the screen, image-file and
 * clipboard-picture readers all pass their text through the shared _finisher and then _finish.
 * _finish closes the page with the texts unless it got none or the page is already closed. The
 * picture readers are coroutines that keep a QPointer to the page and drop their result if the
 * page was destroyed or closed while they waited; their outcomes reach the user through
 * _useReading.
 */
#include "screens/scan_screen.h"

#include "i18n/i18n.h"
#include "scanner/camera_qr_view.h"
#include "scanner/image_qr_reader.h"
#include "screens/file_picker.h"
#include "ui/hud_colors.h"
#include "ui/icons.h"
#include "ui/message_bar.h"
#include "ui/secret_field.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace keywell {

namespace {

// A function-local static, so every ScanScreen reads the grab last set by setScreenGrab; it starts
// as the real screen capture.
ScreenQrReader::Grab& screenGrab() {
    static ScreenQrReader::Grab grab = &ScreenQrReader::grabScreens;
    return grab;
}

QPushButton* extraButton(ui::Icon icon, const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setIcon(ui::hudIcon(icon, QColor::fromRgba(hud::accent), 20));
    button->setIconSize(QSize(20, 20));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

void ScanScreen::setScreenGrab(ScreenQrReader::Grab grab) {
    // An empty grab puts the real screen capture back instead of storing nothing.
    screenGrab() = grab ? std::move(grab) : ScreenQrReader::Grab(&ScreenQrReader::grabScreens);
}

ScanScreen::ScanScreen(QWidget* anchor)
    : ui::Page(anchor, t(QStringLiteral("Scan a QR code"))), _camera(new CameraQrView(this)),
      _paste(new QLineEdit(this)) {
    setObjectName(QStringLiteral("scan-screen"));
    _camera->setObjectName(QStringLiteral("scan-camera"));
    _camera->setUnavailableText(
        t(QStringLiteral("The camera is not available — paste the code below instead.")));
    _camera->setMinimumHeight(160);
    // Without a camera the view paints its text in its palette's colours.
    QPalette palette = _camera->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(hud::surface));
    palette.setColor(QPalette::WindowText, QColor::fromRgba(hud::muted));
    _camera->setPalette(palette);
    body()->addWidget(_camera, 1);
    // The camera may report several codes at once; only the text finishWithFirst gives back ends
    // the scan, and when it gives nothing the page stays open.
    connect(_camera, &CameraQrView::detected, this, [this](const QStringList& texts) {
        if (const std::optional<QString> text = _finisher.finishWithFirst(texts))
            _finish({*text});
    });

    // On a desktop the code is usually on the same machine: on the screen, in a saved picture
    // or copied as a picture.
    auto* extras = new QHBoxLayout;
    extras->setSpacing(10);
    QPushButton* screen = extraButton(ui::Icon::Monitor, t(QStringLiteral("Read from screen")),
                                      QStringLiteral("scan-screen-read"), this);
    QPushButton* image = extraButton(ui::Icon::Image, t(QStringLiteral("Open image…")),
                                     QStringLiteral("scan-open-image"), this);
    QPushButton* pasteImage = extraButton(ui::Icon::Paste, t(QStringLiteral("Paste image")),
                                          QStringLiteral("scan-paste-image"), this);
    connect(screen, &QPushButton::clicked, this, [this] { _readScreen(); });
    connect(image, &QPushButton::clicked, this, [this] { _openImage(); });
    connect(pasteImage, &QPushButton::clicked, this, [this] { _pasteImage(); });
    extras->addWidget(screen);
    extras->addWidget(image);
    extras->addWidget(pasteImage);
    extras->addStretch(1);
    body()->addLayout(extras);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    _paste->setObjectName(QStringLiteral("scan-paste"));
    _paste->setPlaceholderText(t(QStringLiteral("…or paste the link here")));
    // Screen readers get the placeholder's wording as the field's name, since the field has no
    // label of its own.
    _paste->setAccessibleName(_paste->placeholderText());
    // A setup link carries the account's secret: dots unless the user asks to see it.
    ui::makeSecretField(_paste);
    auto* use = new QPushButton(t(QStringLiteral("Use")), this);
    use->setObjectName(QStringLiteral("scan-use"));
    use->setProperty("variant", QStringLiteral("filled"));
    use->setCursor(Qt::PointingHandCursor);
    connect(use, &QPushButton::clicked, this, [this] {
        if (const std::optional<QString> text = _finisher.finish(_paste->text()))
            _finish({*text});
    });
    // Enter in the field does exactly what clicking Use does.
    connect(_paste, &QLineEdit::returnPressed, use, &QPushButton::click);
    row->addWidget(_paste, 1);
    row->addWidget(use);
    body()->addLayout(row);

    // Ctrl+V takes what was copied: a link copied as text is used at once, a copied picture is
    // read. In a paste field that already holds text it pastes as usual.
    auto* paste = new QShortcut(QKeySequence::Paste, this);
    // The shortcut fires while focus is anywhere inside this page.
    paste->setContext(Qt::WidgetWithChildrenShortcut);
    connect(paste, &QShortcut::activated, this, [this] { _pasteClipboard(); });
    // The line edit handles Paste itself and would take the key first, so eventFilter intercepts
    // it there.
    _paste->installEventFilter(this);
}

bool ScanScreen::eventFilter(QObject* watched, QEvent* event) {
    // Only an empty field is taken over, and returning true keeps the line edit from pasting as
    // well; with text already typed, Ctrl+V pastes as usual.
    if (watched == _paste && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste) && _paste->text().isEmpty()) {
        _pasteClipboard();
        return true;
    }
    return ui::Page::eventFilter(watched, event);
}

void ScanScreen::_pasteClipboard() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // When the clipboard holds a picture its text is ignored, so a picture copied along with text
    // is still read as a picture; no data or blank text also falls through to _pasteImage.
    const QString text = data != nullptr && !data->hasImage() ? data->text().trimmed() : QString();
    if (!text.isEmpty()) {
        if (const std::optional<QString> found = _finisher.finish(text))
            _finish({*found});
        return;
    }
    _pasteImage();
}

void ScanScreen::_finish(const QStringList& texts) {
    // Two readings can finish close together; the isClosed check keeps the second from closing the
    // page again, and an empty list leaves the page open.
    if (texts.isEmpty() || isClosed())
        return;
    close(texts);
}

void ScanScreen::_useReading(const QrReadResult& result) {
    switch (result.status) {
    case QrReadStatus::Found:
        // finishWithAll may give several texts from one picture; if it gives none, _finish leaves
        // the page open.
        _finish(_finisher.finishWithAll(result.texts));
        return;
    case QrReadStatus::NoCode:
        ui::MessageBar::show(this, t(QStringLiteral("No QR code was found.")));
        return;
    case QrReadStatus::NoImage:
        ui::MessageBar::show(this, t(QStringLiteral("There is no picture on the clipboard.")));
        return;
    case QrReadStatus::Unreadable:
        ui::MessageBar::show(this, t(QStringLiteral("That file could not be read as a picture.")));
        return;
    case QrReadStatus::CaptureFailed:
        ui::MessageBar::show(this, t(QStringLiteral("The screen could not be captured.")));
        return;
    }
}

QCoro::Task<void> ScanScreen::_readScreen() {
    // The page may be destroyed while the capture runs; the QPointer turns that into a skipped
    // result instead of a call on a dead object.
    QPointer<ScanScreen> self(this);
    // Built with whichever grab is set at the moment of the click.
    const ScreenQrReader reader(screenGrab());
    auto reading = reader.read();
    const QrReadResult result = co_await reading;
    if (self && !self->isClosed())
        self->_useReading(result);
}

QCoro::Task<void> ScanScreen::_openImage() {
    QPointer<ScanScreen> self(this);
    auto choosing = FilePicker::instance().open(this, t(QStringLiteral("Open image…")),
                                                ImageQrReader::filePatterns());
    const std::optional<QString> path = co_await choosing;
    // A cancelled picker gives no path and ends here without a message.
    if (!path || !self || self->isClosed())
        co_return;
    auto reading = ImageQrReader::readFile(*path);
    const QrReadResult result = co_await reading;
    if (self && !self->isClosed())
        self->_useReading(result);
}

QCoro::Task<void> ScanScreen::_pasteImage() {
    QPointer<ScanScreen> self(this);
    auto reading = ImageQrReader::readClipboard();
    const QrReadResult result = co_await reading;
    if (self && !self->isClosed())
        self->_useReading(result);
}

} // namespace keywell

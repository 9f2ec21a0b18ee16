/*
 * Shows the live camera picture and hands its frames to the QR decoder. Showing the widget opens
 * the feed through the loader (once per view) and starts it, and hiding stops it. Every frame the
 * feed delivers goes through submitFrame, which keeps it for painting and starts a background
 * decode unless one is already running; the watcher brings the result back to onDecoded on the UI
 * thread. Every failure goes through markUnavailable, which latches _available to false, so later
 * shows never retry and painting switches to the text.
 */
#include "scanner/camera_qr_view.h"

#include "scanner/camera_feed_loader.h"
#include "scanner/qr_decoder.h"

#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace keywell {

CameraQrView::CameraQrView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 120);
    // Connected once: every future later set on the watcher reports here.
    connect(&_decoding, &QFutureWatcher<QStringList>::finished, this, &CameraQrView::onDecoded);
}

CameraQrView::~CameraQrView() {
    // The feed's handlers point here: it goes first.
    _feed.reset();
    // A decode still running holds its own copy of the frame and touches nothing of ours; its
    // result goes nowhere once the watcher is gone.
}

bool CameraQrView::cameraActive() const {
    return _feed && _feed->active();
}

void CameraQrView::setUnavailableText(const QString& text) {
    _unavailableText = text;
    update();
}

void CameraQrView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    startCamera();
}

void CameraQrView::hideEvent(QHideEvent* event) {
    stopCamera();
    QWidget::hideEvent(event);
}

void CameraQrView::startCamera() {
    if (!_available)
        return;
    if (!_feed) {
        // Opened only on the first start; later shows reuse the same feed and only restart it.
        _feed = openCameraFeed({[this](const QImage& frame) { submitFrame(frame); },
                                [this] {
                                    markUnavailable();
                                }});
        if (!_feed) {
            markUnavailable();
            return;
        }
    }
    const bool started = _feed->start();
    if (!started)
        markUnavailable();
}

void CameraQrView::stopCamera() {
    if (_feed)
        _feed->stop();
}

void CameraQrView::markUnavailable() {
    // Only the first failure acts, so unavailable is emitted once even if the feed also reports
    // failure after a failed start.
    if (!_available)
        return;
    _available = false;
    stopCamera();
    _picture = QImage();
    update();
    emit unavailable();
}

void CameraQrView::submitFrame(const QImage& frame) {
    if (frame.isNull())
        return;
    _picture = frame;
    update();
    // A frame that arrives during a decode is still painted; it is simply not decoded.
    if (_decoding.isRunning())
        return;
    _decoding.setFuture(QtConcurrent::run(&QrDecoder::decodeFrame, frame));
}

void CameraQrView::onDecoded() {
    const QStringList texts = _decoding.result();
    for (const QString& text : texts) {
        // A list whose texts are all empty emits nothing; otherwise the whole list goes out, empty
        // entries included.
        if (!text.isEmpty()) {
            emit detected(texts);
            return;
        }
    }
}

void CameraQrView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!_available) {
        painter.fillRect(rect(), palette().window());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap,
                         _unavailableText);
        return;
    }
    painter.fillRect(rect(), Qt::black);
    if (!_picture.isNull()) {
        // Cover: scale until both sides are filled, centre, let the overflow be cut off.
        const QSizeF picture = _picture.size();
        // Cover scaling, for example: a 640x480 picture in a 400x400 widget gives scale max(0.625,
        // 0.833) = 0.833, so it is shown at 533x400 from x = -66, and about 66 pixels are cut off
        // each side.
        const qreal scale = std::max(width() / picture.width(), height() / picture.height());
        const QSizeF shown = picture * scale;
        const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2),
                            shown);
        painter.drawImage(target, _picture);
    }
}

} // namespace keywell

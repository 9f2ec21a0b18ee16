#pragma once

#include "ui/completion.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

namespace keywell::ui {

// The widget that overlays cover: the nearest ancestor marked with markOverlayHost (the app's
// root), else the top-level window. Overlays live inside it, never as windows of their own.
QWidget* overlayHost(QWidget* from);
void markOverlayHost(QWidget* host);
// The child of the overlay host that holds `anchor`: the home screen (or the page or overlay)
// it was opened from; nullptr when `anchor` is the host itself or outside it.
QWidget* homeOf(QWidget* anchor);

// A field with this property set to true moves the focus on to the next control on Enter
// instead of pressing the main button.
inline constexpr char enterMovesOnProperty[] = "keywellEnterMovesOn";

// A layer over the whole host: a dimmed backdrop and one panel placed by the subclass. A tap on
// the backdrop or Escape dismisses it with the empty result. It opens with the focus in its first
// field (else on its first control); Enter presses the focused button, else the main (default)
// one. It goes away with the home it was opened from, dismissed, so no overlay of the unlocked
// app lives on under the lock screen.
class Overlay : public QWidget {
    Q_OBJECT
public:
    explicit Overlay(QWidget* anchor);
    ~Overlay() override;

    // Shows the overlay and completes with its result ("" when dismissed). The overlay deletes
    // itself afterwards.
    QCoro::Task<QString> exec();
    // Ends the overlay with a result.
    void finish(const QString& result);

    QWidget* panel() const { return _panel; }

signals:
    void finished(const QString& result);

protected:
    // Where the panel goes within the overlay's rectangle.
    virtual QRect panelGeometry(const QRect& area) const = 0;
    void layoutPanel();
    // Whether the backdrop darkens what lies under it (a menu at the pointer does not).
    void setDimmed(bool dimmed) { _dimmed = dimmed; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QWidget* _panel;
    QPointer<QWidget> _returnFocus;
    QPointer<QWidget> _home;
    bool _finished = false;
    bool _dimmed = true;
    Completion<QString> _result;
};

} // namespace keywell::ui

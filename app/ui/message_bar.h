#pragma once

#include "ui/completion.h"

#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace keywell::ui {

// The transient message at the bottom of the app: a text, shown for a display time, with an
// optional action. One at a time: a new message replaces the one shown. A message shown from a
// home (a screen, page or overlay) goes with it, so none outlives the screen it speaks of.
class MessageBar final : public QWidget {
    Q_OBJECT
public:
    // The display time of a message that names none.
    static constexpr int standardDisplayMs = 4000;
    // A display time that never runs out: the message stays until its action is taken, it is
    // closed (the bar then has a close button) or another message replaces it.
    static constexpr int keptUntilActed = -1;

    // Shows the message; completes with true when its action was tapped, false when it timed out,
    // was closed or was replaced. The display time counts from the moment the message is first
    // drawn, so a busy or hidden window does not eat into it.
    static QCoro::Task<bool> show(QWidget* anchor, QString text, int displayMs = standardDisplayMs,
                                  QString actionText = QString());
    // The message shown over the host of anchor, or nullptr.
    static MessageBar* current(QWidget* anchor);

    ~MessageBar() override;

    // How long the message stays once drawn, or keptUntilActed.
    int displayMs() const { return _displayMs; }
    // Shown at the top, since at the bottom it would have covered what the user just used.
    bool isAtTop() const { return _atTop; }
    // Takes the message away now, as if it had timed out.
    void dismiss() { close(false); }

signals:
    void closed(bool actionTaken);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MessageBar(QWidget* anchor, const QString& text, int displayMs, const QString& actionText);
    void close(bool actionTaken);
    void place();
    QRect _geometryAt(bool top);

    int _displayMs;
    QTimer _timer;
    bool _closed = false;
    bool _atTop = false;
    Completion<bool> _result;
};

} // namespace keywell::ui

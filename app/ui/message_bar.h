#pragma once

#include "ui/completion.h"

#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace keywell::ui {

// The transient message at the bottom of the app: a text, shown for a duration, with an optional
// action. One at a time: a new message replaces the one shown.
class MessageBar final : public QWidget {
    Q_OBJECT
public:
    // Shows the message; completes with true when its action was tapped, false when it timed out
    // or was replaced.
    static QCoro::Task<bool> show(QWidget* anchor, QString text, int durationMs = 4000,
                                  QString actionText = QString());
    // The message shown over the host of anchor, or nullptr.
    static MessageBar* current(QWidget* anchor);

    ~MessageBar() override;

    // Takes the message away now, as if it had timed out.
    void dismiss() { close(false); }

signals:
    void closed(bool actionTaken);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MessageBar(QWidget* host, const QString& text, int durationMs, const QString& actionText);
    void close(bool actionTaken);
    void place();

    QTimer _timer;
    bool _closed = false;
    Completion<bool> _result;
};

} // namespace keywell::ui

#pragma once

#include <QLabel>
#include <QTimer>
#include <optional>

namespace keywell {

// The moment a placement counts down to: "until" read as a wall-clock time in UTC+05:30 (date,
// "T", hours and minutes), else as written (its own offset, or the device's zone without one).
std::optional<qint64> olvaCountdownTarget(const QString& until);
// What the countdown shows at nowMillis: "2d 5h 7m", "0h 45m", or `after` once the moment has
// passed or when "until" is no moment at all.
QString olvaCountdownText(const QString& until, const QString& after, qint64 nowMillis);

// The countdown of a placement, in large heavy type (smaller in a strip), as plain text;
// redrawn every 30 s while shown.
class OlvaCountdown final : public QLabel {
    Q_OBJECT
public:
    OlvaCountdown(QString until, QString after, const QColor& color, QWidget* parent = nullptr,
                  int pixelSize = 30);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void _update();

    QString _until;
    QString _after;
    QTimer _timer;
};

} // namespace keywell

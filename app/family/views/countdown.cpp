/*
 * Turns a target moment into the remaining days, hours and minutes, or into the "after" text once
 * that moment has passed or cannot be read. The label reformats itself every 30 seconds, but only
 * while it is shown.
 */
#include "family/views/countdown.h"

#include "engine/clock.h"

#include <QDateTime>

namespace keywell {

namespace {

constexpr int redrawMs = 30'000;

std::optional<qint64> parseMoment(const QString& text) {
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        return std::nullopt;
    return moment.toMSecsSinceEpoch();
}

} // namespace

std::optional<qint64> olvaCountdownTarget(const QString& until) {
    // The given text is first tried with ":00+05:30" appended, which supplies seconds and that
    // offset. If that does not parse, for example because the text already carries an offset, it
    // is read as it stands.
    if (const auto inZone = parseMoment(until + QStringLiteral(":00+05:30")))
        return inZone;
    return parseMoment(until);
}

QString olvaCountdownText(const QString& until, const QString& after, qint64 nowMillis) {
    const std::optional<qint64> target = olvaCountdownTarget(until);
    // A target exactly at the current moment still counts down and shows "0h 0m".
    if (!target || *target < nowMillis)
        return after;
    // Seconds are cut off. For example, 90,061,000 ms gives 1501 minutes, which is 1 day, 25 % 24
    // = 1 hour and 1 minute, shown as "1d 1h 1m". The day part is left out when it is 0.
    const qint64 minutes = (*target - nowMillis) / 60'000;
    const qint64 days = minutes / (24 * 60);
    const qint64 hours = minutes / 60 % 24;
    QString text = days > 0 ? QString::number(days) + QStringLiteral("d ") : QString();
    return text + QString::number(hours) + QStringLiteral("h ") + QString::number(minutes % 60) +
           QStringLiteral("m");
}

OlvaCountdown::OlvaCountdown(QString until, QString after, const QColor& color, QWidget* parent,
                             int pixelSize)
    : QLabel(parent), _until(std::move(until)), _after(std::move(after)) {
    setObjectName(QStringLiteral("place-countdown"));
    // "after" comes from the service.
    setTextFormat(Qt::PlainText);
    setStyleSheet(QStringLiteral("QLabel { background: transparent; color: %1; font-size: %2px;"
                                 " font-weight: 900; }")
                      .arg(color.name())
                      .arg(pixelSize));
    setWordWrap(true);
    // The text has minute precision, so it can be up to 30 seconds behind.
    _timer.setInterval(redrawMs);
    connect(&_timer, &QTimer::timeout, this, &OlvaCountdown::_update);
    _update();
}

void OlvaCountdown::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    // The timer is stopped while the label is hidden, so showing it refreshes the text at once.
    _update();
    _timer.start();
}

void OlvaCountdown::hideEvent(QHideEvent* event) {
    QLabel::hideEvent(event);
    _timer.stop();
}

void OlvaCountdown::_update() {
    setText(olvaCountdownText(_until, _after, Clock::current().nowMillis()));
}

} // namespace keywell

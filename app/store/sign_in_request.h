#pragma once

#include "store/pairing.h"

#include <QList>
#include <QString>

namespace keywell {

// One pending web sign-in, as a poll found it; never stored.
struct SignInRequest {
    Pairing pairing;            // the pairing whose query returned it
    QString challenge;          // the service's id of the request
    QString agent;              // the browser signing in; empty when absent
    QString ip;                 // where the sign-in comes from; empty when absent
    QList<qint64> choices;      // the numbers offered; the sign-in page shows one of them
    qint64 expiresAtMillis = 0; // device time (Clock::current) when the request runs out

    // Whole seconds until expiresAtMillis, truncated toward zero, clamped to 0..999.
    int secondsLeft() const;
    // Shown while secondsLeft is above 0.
    bool isLive() const { return secondsLeft() > 0; }
};

} // namespace keywell

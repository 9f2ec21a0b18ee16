#pragma once

#include "store/sign_in_request.h"

#include <QWidget>

class QLabel;

namespace keywell {

// One live sign-in request: who and where, the countdown, a button per offered number (key
// "pick-" + number) and "Deny — this wasn't me" (key "deny"). The card's key is "req-" +
// challenge, so it keeps its identity while the list around it changes.
class SignInRequestCard final : public QWidget {
    Q_OBJECT
public:
    explicit SignInRequestCard(const SignInRequest& request, QWidget* parent = nullptr);

    const SignInRequest& request() const { return _request; }
    // Takes the latest copy of the same request (a later poll moves its expiry).
    void setRequest(const SignInRequest& request);
    // Shows secondsLeft as the request computes it now.
    void updateCountdown();

signals:
    void picked(qint64 number);
    void denied();

private:
    SignInRequest _request;
    QLabel* _countdown;
};

} // namespace keywell

#pragma once

#include "store/sign_in_request.h"

#include <QWidget>

class QLabel;
class QPushButton;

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
    // The first number's button, or nullptr when the request offers none.
    QWidget* firstPick() const;
    // Presses the number at `position` (from the left), as a click does.
    void pressPick(int position);

signals:
    void picked(qint64 number);
    void denied();

private:
    SignInRequest _request;
    QLabel* _countdown;
    QList<QPushButton*> _picks;
};

} // namespace keywell

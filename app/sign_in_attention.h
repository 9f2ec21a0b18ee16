#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>

namespace keywell {

class Approvals;
class DesktopNotifier;

// Draws the user to a sign-in request that arrives while the window is not the active one
// (behind other windows, minimised, or closed to the tray): one desktop notification per
// request, naming the account and its service and nothing of the request itself, and the
// window's attention hint. A click on the notification is `opened`.
class SignInAttention final : public QObject {
    Q_OBJECT
public:
    SignInAttention(Approvals* approvals, QWidget* root);
    ~SignInAttention() override;

    // The system's notifier is made at the first notification unless one was given (tests).
    void setNotifier(std::unique_ptr<DesktopNotifier> notifier);

signals:
    void opened();

private:
    void _check();
    bool _windowActive() const;
    DesktopNotifier* _notifier();

    Approvals* _approvals;
    QPointer<QWidget> _root;
    std::unique_ptr<DesktopNotifier> _system;
    // Every request seen so far, whether the user was told of it or was looking.
    QSet<QString> _seen;
};

} // namespace keywell

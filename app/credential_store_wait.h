#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QWidget;

namespace keywell {

// While start-up waits for a slow credential store (it may still be starting, or asking the
// user to unlock it), the window is shown with a word about the wait instead of staying
// invisible. Follows the shared KeystoreBox; does nothing for any other box.
class CredentialStoreWait final : public QObject {
    Q_OBJECT
public:
    // How long a wait goes unseen.
    static constexpr int showAfterMs = 400;

    // showWindow is called at most once, when the notice first appears.
    CredentialStoreWait(QWidget* content, std::function<void()> showWindow);
    ~CredentialStoreWait() override;

    // Takes the notice away (the root is about to take its place).
    void end();
    // Whether the window was shown for the notice.
    bool shownWindow() const { return _shownWindow; }

private:
    void _asking(bool asking);
    void _show();

    QPointer<QWidget> _content;
    std::function<void()> _showWindow;
    QPointer<QWidget> _notice;
    QTimer _delay;
    bool _asked = false;
    bool _shownWindow = false;
    bool _ended = false;
};

} // namespace keywell

#pragma once

#include <QMargins>
#include <QObject>
#include <QTimer>

class QWidget;

namespace keywell {
class Preferences;
}

namespace keywell::ui {

// Keeps a top-level window where the user left it. `restore` places the still hidden window: on
// the screen it was on last, as it was there (maximised too), or at its first size, always fitted
// into what the screens show now (see placeWindow). From then on each move, resize or change of
// state is written to the preferences (a moment later, so a drag writes once), and at once when
// the window closes or the app quits.
class WindowMemory final : public QObject {
    Q_OBJECT
public:
    // Room kept for the title bar and borders, which the system draws outside the content.
    static constexpr QMargins frameAllowance{8, 40, 8, 8};

    // Becomes a child of window.
    WindowMemory(QWidget* window, Preferences& preferences);

    void restore();
    void save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _window;
    Preferences& _preferences;
    QTimer _saveSoon;
};

} // namespace keywell::ui

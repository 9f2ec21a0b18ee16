#pragma once

#include "screens/services.h"
#include "start_problem.h"
#include "theme.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

class QMimeData;

namespace keywell {

// The root of the interface. It owns the three services for the whole run, chooses the home
// from the lock state (PIN set-up, lock screen, home shell), rebuilds when the language changes,
// and turns minimising/hiding and restoring the window into the lock's auto-lock and the pausing
// of sign-in polling. Dialogs, sheets and messages are drawn inside it.
class AppTray;
class IdleLock;
class SignInAttention;

class AuthApp final : public QWidget {
    Q_OBJECT
public:
    enum class Home { None, PinSetup, Lock, Shell, StartError };

    // Takes ownership of the services.
    AuthApp(Services services, QWidget* parent = nullptr);
    ~AuthApp() override;

    const Services& services() const { return _services; }
    Home homeKind() const { return _homeKind; }
    QWidget* home() const { return _home; }
    const HudTheme& darkTheme() const { return _dark; }
    const HudTheme& lightTheme() const { return _light; }
    // Shown in place of every home when start-up could not read the lock state: a PIN set-up
    // then could overwrite a PIN that is stored but unreadable. The screen tells the problem and
    // offers what fits it: trying again (the credential store cannot be reached), the last good
    // copy (lastGoodCopy: a damaged value has one), or moving what does not open into a dated
    // folder to start again (a damaged value, a missing key).
    void setStartError(StartProblem problem, bool lastGoodCopy = false);

    // Lifecycle notices, as the window reports them.
    void appHidden();
    void appResumed();

    // Brings the window to the front (a second start asked for it).
    void activate();
    // Brings the window up on the "Approve" tab; a locked app shows it once unlocked.
    void openApprovals();

    SignInAttention* attention() const { return _attention; }
    AppTray* tray() const { return _tray; }
    IdleLock* idleLock() const { return _idleLock; }

signals:
    // The user asked to end the app (Ctrl+Q); the entry point ends the event loop.
    void quitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;
    // A file dropped on the unlocked window is imported as another app's export.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    Home _chooseHome() const;
    void _showHome(bool force);
    void _retranslate();
    void _watchWindow();
    void _syncWindowShown();
    QWidget* _startErrorScreen();
    QCoro::Task<void> _remedy(StartRemedy remedy);
    // Placements stand only on the home shell with nothing open over it.
    void _syncPlacements();
    void _syncPlacementsLater();
    // The local files of a drag, when the window can take them now (unlocked, nothing open).
    QStringList _droppableFiles(const QMimeData* data);
    QCoro::Task<void> _importDropped(QStringList paths);

    Services _services;
    HudTheme _dark;
    HudTheme _light;
    Home _homeKind = Home::None;
    QWidget* _home = nullptr;
    std::optional<StartProblem> _startProblem;
    bool _lastGoodCopy = false;
    QPointer<QWidget> _watchedWindow;
    bool _away = false;
    SignInAttention* _attention;
    AppTray* _tray;
    IdleLock* _idleLock;
    // The user asked to end the app: a close of the window is let through to the end.
    bool _quitting = false;
    bool _placementsSyncPending = false;
    // The shell's fonts were opened ahead while the lock screen waited (once per run).
    bool _shellFontsReady = false;
};

} // namespace keywell

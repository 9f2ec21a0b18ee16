#pragma once

#include <QObject>

namespace keywell {

// The desktop's own settings, kept in the preferences store beside the other settings: whether
// the app stays in the system tray when its window is closed, and the lock after a time without
// keyboard or mouse input. Both are off unless the user turns them on. Read from the shared
// preferences on every call, so a replaced store is followed at once.
class DesktopSettings final : public QObject {
    Q_OBJECT
public:
    // The idle times offered, in seconds; 0 is off.
    static constexpr int idleLockChoices[] = {0, 60, 300, 900};

    bool trayEnabled() const;
    // The changes give whether they were stored; one that was not changes nothing.
    bool setTrayEnabled(bool on);
    // Seconds without input before the app locks; 0 when off.
    int idleLockSeconds() const;
    // Stores one of the offered times; anything else is taken as off.
    bool setIdleLockSeconds(int seconds);

signals:
    void changed();
};

// The one shared instance.
DesktopSettings& desktopSettings();

} // namespace keywell

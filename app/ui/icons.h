#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace keywell::ui {

enum class Icon {
    Shield,
    Lock,
    Password,
    VerifiedUser,
    Settings,
    Plus,
    Search,
    Refresh,
    Pencil,
    ArrowUp,
    ArrowDown,
    Bin,
    Clock,
    QrScanner,
    Back,
    Keyboard,
    SwapArrows,
    PhoneLock,
    Fingerprint,
    Backspace,
    Upload,
    Restore,
    Privacy,
    Image,
    Monitor,
    Paste,
    Key,
    Person,
    Blocked,
    Close,
    Apps,
    Hub,
    Link,
    Update,
    Check,
    OpenExternal,
    Eye,
    EyeOff,
};

// The icon drawn in one colour at a logical size, for the device pixel ratio of the screen.
// Rendered once per icon, colour, size and ratio, then served from a cache.
QPixmap iconPixmap(Icon icon, const QColor& color, int size, qreal devicePixelRatio = 1.0);
QIcon hudIcon(Icon icon, const QColor& color, int size = 24);

} // namespace keywell::ui

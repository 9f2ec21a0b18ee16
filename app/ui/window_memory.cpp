/*
 * Saves and restores a top-level window's geometry through Preferences: an "x,y,width,height"
 * rectangle for each screen name, plus the last screen's name and a maximised flag. restore reads
 * these for the screens attached now and hands them to placeWindow. Later moves, resizes and state
 * changes restart a 500 ms single-shot timer whose timeout calls save, and a close, hide or quit
 * saves at once. save files the rectangle under the screen beneath the window, so each screen
 * keeps its own.
 */
#include "ui/window_memory.h"

#include "platform/preferences.h"
#include "ui/window_placement.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cstdlib>

namespace keywell::ui {

namespace {

const QString kScreenKey = QStringLiteral("window.screen");
const QString kPlacePrefix = QStringLiteral("window.place.");
const QString kMaximizedKey = QStringLiteral("window.maximized");

// Written in the form rectFromText reads back: QRect(10, 20, 800, 600) becomes "10,20,800,600".
QString rectText(const QRect& rect) {
    return QStringLiteral("%1,%2,%3,%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

// "x,y,width,height"; nothing for anything else, or for sizes no window has.
QRect rectFromText(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return {};
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        // Each part must parse as an integer within a million either way: " 12" passes after
        // trimming, while "12px" or "2000000" rejects the whole text.
        if (!ok || std::abs(values[i]) > 1'000'000)
            return {};
    }
    // A zero or negative size gives an invalid QRect, which restore treats as nothing saved.
    if (values[2] < 1 || values[3] < 1)
        return {};
    return QRect(values[0], values[1], values[2], values[3]);
}

// The screens attached now, the primary first.
QList<ScreenArea> attachedScreens() {
    QList<ScreenArea> areas;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr)
        areas.append({primary->name(), primary->availableGeometry()});
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary)
            areas.append({screen->name(), screen->availableGeometry()});
    }
    return areas;
}

} // namespace

WindowMemory::WindowMemory(QWidget* window, Preferences& preferences)
    : QObject(window), _window(window), _preferences(preferences) {
    _saveSoon.setSingleShot(true);
    _saveSoon.setInterval(500);
    connect(&_saveSoon, &QTimer::timeout, this, &WindowMemory::save);
    // Saving at quit writes a change whose timer is still waiting when the app shuts down.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &WindowMemory::save);
    window->installEventFilter(this);
}

void WindowMemory::restore() {
    const QList<ScreenArea> screens = attachedScreens();
    QHash<QString, QRect> saved;
    for (const ScreenArea& screen : screens) {
        const QRect rect =
            rectFromText(_preferences.text(kPlacePrefix + screen.name).value_or(QString()));
        if (rect.isValid())
            saved.insert(screen.name, rect);
    }
    const QString lastScreen = _preferences.text(kScreenKey).value_or(QString());
    // A screen that is gone still lends its size.
    if (!saved.contains(lastScreen)) {
        const QRect rect =
            rectFromText(_preferences.text(kPlacePrefix + lastScreen).value_or(QString()));
        if (rect.isValid())
            saved.insert(lastScreen, rect);
    }
    // The first time, a size that suits the screen, in its middle.
    QSize firstSize = _window->size();
    // Used only when no screen is attached; otherwise the size and origin below replace these.
    QPoint firstOrigin = _window->frameGeometry().topLeft();
    if (!screens.isEmpty()) {
        const QSize room = screens.constFirst().available.size();
        // For room 1920 x 1040 this gives 1280 x 693, and the origin below becomes (320, 173),
        // relative to the primary's available area.
        firstSize = firstWindowSize(room);
        firstOrigin = QPoint((room.width() - firstSize.width()) / 2,
                             (room.height() - firstSize.height()) / 2);
    }
    const QRect place =
        placeWindow(screens, saved, lastScreen, firstSize, firstOrigin, frameAllowance);
    _window->setGeometry(place);
    // Maximised only when a rectangle for the last screen was found, so the window has a
    // remembered normal size to return to.
    if (_preferences.integer(kMaximizedKey).value_or(0) == 1 && saved.contains(lastScreen))
        _window->setWindowState(_window->windowState() | Qt::WindowMaximized);
    // Any save scheduled during placement is dropped, so restoring writes nothing back.
    _saveSoon.stop();
}

void WindowMemory::save() {
    _saveSoon.stop();
    const Qt::WindowStates state = _window->windowState();
    if (state & Qt::WindowMinimized)
        return; // where a minimised window sits says nothing of where it is wanted
    const bool maximized = state & (Qt::WindowMaximized | Qt::WindowFullScreen);
    // A maximised or full-screen window stores its normal geometry, the size it returns to, not
    // the screen-filling one.
    const QRect rect = maximized ? _window->normalGeometry() : _window->geometry();
    if (!rect.isValid())
        return;
    // The screen under the frame's centre; when that centre lies off every screen, the window's
    // own screen is used.
    QScreen* screen = QGuiApplication::screenAt(_window->frameGeometry().center());
    if (screen == nullptr)
        screen = _window->screen();
    if (screen == nullptr)
        return;
    _preferences.setText(kScreenKey, screen->name());
    _preferences.setText(kPlacePrefix + screen->name(), rectText(rect));
    // The maximised flag is one value, not kept for each screen.
    _preferences.setInteger(kMaximizedKey, maximized ? 1 : 0);
}

bool WindowMemory::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            // Geometry changes while hidden are not recorded; each visible change restarts the 500
            // ms wait, so a drag writes once it stops.
            if (_window->isVisible())
                _saveSoon.start();
            break;
        case QEvent::Close:
        case QEvent::Hide:
            // Only a pending change is flushed; without one there is nothing new to write.
            if (_saveSoon.isActive())
                save();
            break;
        default:
            break;
        }
    }
    // The event always goes on to the window.
    return QObject::eventFilter(watched, event);
}

} // namespace keywell::ui

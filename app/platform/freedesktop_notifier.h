#pragma once

#include "platform/desktop_notifier.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QSet>
#include <optional>

namespace keywell {

// Notifications through org.freedesktop.Notifications on the given bus (the session bus in the
// app, a private one in tests). Each notification carries the "default" action; invoking it on
// one of ours, as the service that owns the well-known name reports it, is `activated`.
class FreedesktopNotifier final : public DesktopNotifier {
    Q_OBJECT
public:
    FreedesktopNotifier(QDBusConnection bus, QString appName, QObject* parent = nullptr);
    ~FreedesktopNotifier() override;

    void notify(const DesktopNotice& notice) override;

private slots:
    void _actionInvoked(uint id, const QString& action);
    void _closed(uint id, uint reason);

private:
    QCoro::Task<void> _send(DesktopNotice notice);

    QDBusConnection _bus;
    QString _appName;
    // The ids the service gave our notifications that are still open.
    QSet<uint> _open;
    // Whether the service reads markup in a notification's body; unknown until it answers.
    std::optional<bool> _bodyMarkup;
};

} // namespace keywell

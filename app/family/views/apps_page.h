#pragma once

#include "family/update/update.h"
#include "ui/page.h"

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace keywell {

// The family page over the current page: the connect card (the shared profile details passed on
// to every family app), the updates card (this app's and the siblings' offers, "Check again")
// and the family's apps by section. Redrawn when the registry or the language changes; coming
// back to the window checks for updates again unless a check runs.
class OlvaAppsPage final : public ui::Page {
    Q_OBJECT
public:
    explicit OlvaAppsPage(QWidget* anchor);

    // Where the page's checks get the offers: olvaSelfUpdate and olvaOtherUpdates unless
    // replaced (tests); an empty function restores them.
    using SelfUpdateSource = std::function<QCoro::Task<std::optional<OlvaUpdate>>(bool force)>;
    using OtherUpdatesSource = std::function<QCoro::Task<QList<OlvaUpdate>>()>;
    static void setUpdateSources(SelfUpdateSource self, OtherUpdatesSource others);

    bool isLoaded() const { return _installed.has_value(); }
    bool isChecking() const { return _checking; }
    bool isConnecting() const { return _connecting; }

    // The installed apps and the profile, then the update check.
    QCoro::Task<void> _load();
    QCoro::Task<void> _checkUpdates();
    // Shares the details with every family app on the device.
    QCoro::Task<void> _connect();
    // Opens a family app outside this one.
    QCoro::Task<void> _open(OlvaApp app);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _redraw();
    // Tab order as the page shows its controls.
    void _orderTabs();
    // The name of the control in `part` that should have the keyboard again once `part` is
    // rebuilt, and giving it back in the rebuilt part.
    QString _focusWanted(QWidget* part) const;
    void _refocus(QWidget* fresh, const QString& wanted);
    // Rebuild one card in place.
    void _redrawConnect();
    void _redrawUpdates();
    void _replaceCard(QPointer<QWidget>& shown, QWidget* (OlvaAppsPage::*build)());
    void _startCheck();
    QWidget* _connectCard();
    QWidget* _updatesCard();
    QWidget* _updateRow(const QString& emoji, const QString& title, const QString& subtitle,
                        const std::optional<OlvaUpdate>& offer, const QString& name,
                        bool doneMark = true);
    QWidget* _tile(const OlvaApp& app);

    QVBoxLayout* _list;
    QWidget* _content = nullptr;
    QPointer<QWidget> _connectCardShown;
    QPointer<QWidget> _updatesCardShown;
    std::optional<QSet<QString>> _installed;
    QMap<QString, QString> _details;
    bool _connecting = false;
    std::optional<OlvaUpdate> _selfUpdate;
    QList<OlvaUpdate> _otherUpdates;
    bool _checking = false;
    // The control that had the keyboard when its card was rebuilt without it (a running bar in
    // its place); the page holds the keyboard meanwhile.
    QString _focusAwayName;
    // The window that shows the page: its coming back is a return to the app.
    QPointer<QWidget> _hostWindow;
};

} // namespace keywell

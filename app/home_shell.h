#pragma once

#include "screens/services.h"

#include <QCoroTask>
#include <QTimer>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace keywell {

struct OlvaLinkIn;

namespace ui {
class BottomNavBar;
class FloatingButton;
} // namespace ui

// The unlocked app: title bar with "Lock now", the body of the selected tab, the add button on
// the codes tab and the bottom navigation bar. It also drains the queue of incoming links.
class HomeShell final : public QWidget {
    Q_OBJECT
public:
    enum Tab { CodesTab = 0, ApproveTab = 1, SettingsTab = 2 };

    // Handles a scanned, pasted or linked text as the add flow does; true on success.
    using CodeHandler = std::function<QCoro::Task<bool>(QWidget* context, QString text)>;

    HomeShell(Services services, QWidget* parent = nullptr, int tab = CodesTab);
    ~HomeShell() override;

    int currentTab() const { return _tab; }
    void selectTab(int tab);
    // What the add button does: the add menu (from the codes tab).
    void addAccount();
    // The codes tab with the keyboard in its search field.
    void startSearch();
    QWidget* body() const { return _body; }
    // handleCode unless replaced (tests).
    void setCodeHandler(CodeHandler handler) { _handleCode = std::move(handler); }
    // The number shown on the "Approve" badge: requests whose time has not run out.
    int liveRequestCount() const;
    // The first frame is drawn and the start after it has run (polling, the first drain).
    bool isStarted() const { return _started; }

signals:
    // The add button was pressed (the add menu opens from here).
    void addRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    QCoro::Task<void> _drain();
    // Handles links in turn; false when the shell went away or was hidden before the end.
    QCoro::Task<bool> _handleLinks(QList<OlvaLinkIn> links);
    // Asks before a "pair" or "add" link from outside the app acts, naming the service or the
    // account it would add.
    QCoro::Task<bool> _confirmLink(QString path, QString text);
    QCoro::Task<void> _afterFirstFrame();
    void _updateBadge();
    QWidget* _makeBody(int tab);
    QWidget* _makeTitleBar();

    Services _services;
    int _tab;
    QVBoxLayout* _layout;
    QWidget* _body = nullptr;
    ui::BottomNavBar* _nav;
    ui::FloatingButton* _fab;
    QTimer _badgeTimer;
    CodeHandler _handleCode;
    bool _drawn = false;
    bool _started = false;
    // A drain is running: links that come meanwhile wait for it, not for a drain of their own.
    bool _draining = false;
};

} // namespace keywell

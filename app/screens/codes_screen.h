#pragma once

#include "screens/services.h"

#include <QCoroTask>
#include <QHash>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace keywell {

class CodesListModel;
class CodesListView;
struct OtpAccount;

// The first tab: every account with its current code, a countdown or a "Next code" button, copy
// with clipboard clearing, hidden codes revealed by a tap, search, the clock warning and the row
// menu. The list is a model and a view: codes are computed when a row comes into sight, once per
// account per time step (slot key), and the one-second tick repaints only the rows in sight; it
// stops while the screen or its window is hidden or minimised.
class CodesScreen final : public QWidget {
    Q_OBJECT
public:
    CodesScreen(Services services, QWidget* parent = nullptr);
    ~CodesScreen() override;

    // One tick: take the time, repaint the rows in sight that it changes, arm the next tick
    // (only while the screen is in sight).
    void refresh();
    const QHash<QString, QString>& cache() const;
    QString query() const { return _query; }
    CodesListModel* model() const { return _model; }
    CodesListView* view() const { return _view; }
    bool ticking() const { return _tick.isActive(); }
    // Opens the search field (also with few accounts) and puts the keyboard there, with `text`
    // typed into it.
    void startSearch(const QString& text = QString());

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _rebuild();
    bool _inSight() const;
    void _watchWindow();
    void _updateBanner();
    void _tap(const QString& id);
    // A key that types a visible character with no command modifier.
    static bool _startsSearch(const QKeyEvent* event);
    bool _searchKey(QKeyEvent* event);
    void _reveal(const QString& id);
    QCoro::Task<void> _copy(QString code);
    QCoro::Task<void> _menu(QString id, QPoint at);
    // Awaits a change of the vault and reports a write that failed; true when it was saved.
    QCoro::Task<bool> _keep(QCoro::Task<void> change);
    // "No matches" in place of a list the search left empty.
    void _updateNoMatches();
    QCoro::Task<void> _rename(OtpAccount account);
    QCoro::Task<void> _delete(OtpAccount account);
    // Behind the identity check: the account as a QR code, to move it to a phone.
    QCoro::Task<void> _showQr(OtpAccount account);
    QCoro::Task<void> _next(QString id);
    const OtpAccount* _account(const QString& id) const;
    bool _hidden(const QString& id) const;
    // Brings an account the vault did not hold at the last change into sight.
    void _showAdded();

    Services _services;
    QTimer _tick;
    QTimer _revealTimer;
    QString _query;
    std::optional<QString> _revealed;
    QPointer<QWidget> _watchedWindow;
    // The user opened the search by typing with too few accounts for a standing search field.
    bool _searchOpened = false;
    // The accounts held at the last change, to tell a new one; none before the vault has loaded.
    std::optional<QSet<QString>> _knownIds;

    QVBoxLayout* _layout;
    QWidget* _notice;
    QLabel* _noticeText = nullptr;
    QWidget* _empty;
    QWidget* _banner;
    QLabel* _bannerText;
    QLineEdit* _search;
    CodesListModel* _model;
    CodesListView* _view;
    QLabel* _noMatches;
};

} // namespace keywell

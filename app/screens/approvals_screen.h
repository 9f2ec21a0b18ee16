#pragma once

#include "screens/services.h"
#include "store/pairing.h"
#include "store/sign_in_request.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <optional>

class QKeyEvent;
class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

namespace keywell {

class PairingRow;
class SignInRequestCard;

// The "Approve" tab: an invitation to pair while unpaired; otherwise a card per live sign-in
// request (pick the number the sign-in page shows, or deny), the "nothing waiting" block when
// there is none, and the paired accounts with a way to remove each. Follows Approvals and, once a
// second, the countdowns; cards are kept by challenge, so a rebuild never takes a button from
// under the pointer. Refreshes by its button, F5, or pulling the list down from its top.
class ApprovalsScreen final : public QWidget {
    Q_OBJECT
public:
    explicit ApprovalsScreen(Services services, QWidget* parent = nullptr);
    ~ApprovalsScreen() override;

    // One poll now; the indicator shows until it ends.
    QCoro::Task<void> refresh();
    bool isRefreshing() const { return _refreshing > 0; }
    // The digit keys 1 to 9 press that number, counted from the left, on the card the keyboard
    // is on (else the first card); false when the key is no such pick.
    bool pickByKey(const QKeyEvent* event);

signals:
    // "Pair for one-tap sign-in" on the invitation: the owner opens the add menu.
    void pairRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Brings every part in line with Approvals and the clock.
    void _sync();
    void _syncCards(const QList<SignInRequest>& live);
    void _syncPairings();
    void _updateIndicator();
    QCoro::Task<void> _answer(SignInRequest request, bool approve, std::optional<qint64> pick);
    QCoro::Task<void> _remove(Pairing pairing);
    QWidget* _makeInvitation();
    QWidget* _makeWaiting();
    QWidget* _makeUnreachable();

    Services _services;
    QTimer _tick;
    QScrollArea* _scroll;
    QWidget* _indicator;
    QLabel* _indicatorText;
    QProgressBar* _indicatorBusy;
    QWidget* _invitation;
    QWidget* _waiting;
    QWidget* _unreachable;
    QVBoxLayout* _cards;
    QWidget* _pairingsSection;
    QVBoxLayout* _rows;
    QList<SignInRequestCard*> _cardList;
    QList<PairingRow*> _rowList;
    QString _rowsShown; // what the rows were built from; they are rebuilt only when it changes
    QSet<QString> _answering; // challenges whose answer is on its way
    int _refreshing = 0;
    double _pull = 0;
};

} // namespace keywell

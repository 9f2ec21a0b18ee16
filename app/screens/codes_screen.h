#pragma once

#include "screens/services.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace keywell {

class AccountRow;
struct OtpAccount;

// The first tab: every account with its current code, a countdown or a "Next code" button, copy
// with clipboard clearing, hidden codes revealed by a tap, search, the clock warning and the row
// menu. Codes are computed once per account per time step and cached by slot key.
class CodesScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int cacheLimit = 400;
    // Space below the last row, so the floating add button never covers it.
    static constexpr int listBottomSpace = 96;

    CodesScreen(Services services, QWidget* parent = nullptr);
    ~CodesScreen() override;

    // One refresh pass: compute the codes of slots not yet cached, then rebuild.
    void refresh();
    const QHash<QString, QString>& cache() const { return _cache; }
    QString query() const { return _query; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _rebuild();
    void _rebuildRows(qint64 now);
    // Makes one row per account, in vault order; needed only after the vault changed.
    void _syncRows();
    void _updateBanner();
    void _tap(const QString& id);
    void _reveal(const QString& id);
    QCoro::Task<void> _copy(QString code);
    QCoro::Task<void> _menu(QString id);
    // Awaits a change of the vault and reports a write that failed.
    QCoro::Task<void> _keep(QCoro::Task<void> change);
    QCoro::Task<void> _rename(OtpAccount account);
    QCoro::Task<void> _delete(OtpAccount account);
    QCoro::Task<void> _next(QString id);
    const OtpAccount* _account(const QString& id) const;
    bool _hidden(const QString& id) const;

    Services _services;
    QTimer _tick;
    QTimer _revealTimer;
    QString _query;
    QHash<QString, QString> _cache;
    std::optional<QString> _revealed;
    bool _firstFrameDone = false;
    bool _orderDirty = true;

    QVBoxLayout* _layout;
    QWidget* _notice;
    QWidget* _empty;
    QWidget* _banner;
    QLabel* _bannerText;
    QLineEdit* _search;
    QScrollArea* _scroll;
    QWidget* _list;
    QVBoxLayout* _rowsLayout;
    QHash<QString, AccountRow*> _rows;
    QStringList _rowOrder;
};

} // namespace keywell

#pragma once

#include "engine/otp_account.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QStringList>
#include <optional>

namespace keywell {

class Vault;

// What one row of the codes list shows at the model's current time.
struct AccountRowState {
    QString id;
    QString title;
    QString label; // empty unless both issuer and label are set
    QString letter;
    QColor color;
    QString code;    // as displayed (grouped, hidden or empty)
    QString rawCode; // the cached code it was made from ("" while not computed)
    bool hidden = false;
    bool expiring = false;
    bool counterBased = false;
    qint64 secondsLeft = 0;
    double ringFraction = 0;
};

// The codes list: the vault's accounts that match the search query, in vault order, one row per
// id. Codes are computed on demand, when a row is asked for, once per account and time step
// (slot key), so the work of a tick follows the rows a view shows, not the number of accounts.
// The model follows the vault by itself; the time, the query and the hiding are set from outside.
class CodesListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole, // "acct-" + id, the row's stable key
        CodeRole, // as displayed
        RawCodeRole,
        HiddenRole,
        CounterBasedRole,
        SecondsLeftRole,
        ExpiringRole,
    };
    // Past this many cached codes the cache is emptied; shown rows compute theirs again.
    static constexpr int cacheLimit = 400;
    // A time-based code turns red when this many seconds or fewer are left.
    static constexpr qint64 expiringSeconds = 5;

    explicit CodesListModel(const Vault* vault, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The time the rows are shown for (whole seconds from nowSeconds). Emits nothing: a view
    // repaints what it shows (see rowsTouchedBetween).
    void setNow(qint64 now);
    qint64 now() const { return _now; }
    void setQuery(const QString& query);
    const QString& query() const { return _query; }
    // Codes hidden behind a tap, except the revealed account's.
    void setHiding(bool hiding);
    void setRevealed(std::optional<QString> id);
    const std::optional<QString>& revealed() const { return _revealed; }

    const OtpAccount& account(int row) const { return _accounts[_rows[row]]; }
    // The row of an account id, or -1 when it is not shown (absent or filtered out).
    int rowOf(const QString& id) const;
    QModelIndex indexOf(const QString& id) const;
    AccountRowState rowState(int row) const;
    // The cached code of the account's slot at the current time, computed when missing.
    QString code(const OtpAccount& account) const;
    bool isHidden(const QString& id) const { return _hiding && _revealed != id; }

    const QHash<QString, QString>& cache() const { return _cache; }
    // How many codes were computed so far (a measure of the work done, for tests and benchmarks).
    qint64 codesComputed() const { return _computed; }

    // Whether a row shown at `before` needs a full repaint at `after` (a new code or a change
    // of colour), only its countdown (false), or nothing at all (counter-based rows: empty).
    static std::optional<bool> fullRepaintBetween(const OtpAccount& account, qint64 before,
                                                  qint64 after);

private:
    void _sync();
    void _rowsChangedInPlace();

    const Vault* _vault;
    QList<OtpAccount> _accounts; // the vault's list (shared, not copied)
    QList<int> _rows;            // indices into _accounts of the rows shown
    QStringList _ids;            // the ids of those rows, in order
    QString _query;
    qint64 _now = 0;
    bool _hiding = false;
    std::optional<QString> _revealed;
    mutable QHash<QString, QString> _cache;
    mutable qint64 _computed = 0;
};

} // namespace keywell

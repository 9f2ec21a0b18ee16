/*
 * A list model that mirrors the vault's accounts, filtered by the query and reduced to one row per
 * id, and presents each row at the time last given to setNow. _sync rebuilds the row indices and
 * ids on each vault change or new query. It emits an in-place dataChanged when the id order is
 * unchanged and resets the model otherwise. Codes come from code(), which computes each slot key
 * at most once and keeps the result in a mutable hash, so const reads from data() and rowState()
 * fill the cache lazily. Hiding and the revealed id change only how rows are drawn, and they
 * announce it through dataChanged.
 */
#include "codes_list_model.h"

#include "engine/account_code.h"
#include "screens/code_display.h"
#include "store/vault.h"

#include <QSet>

namespace keywell {

CodesListModel::CodesListModel(const Vault* vault, QObject* parent)
    : QAbstractListModel(parent), _vault(vault) {
    // Each vault change re-runs _sync, which then chooses between an in-place update and a reset.
    connect(_vault, &Vault::changed, this, &CodesListModel::_sync);
    _sync();
}

int CodesListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_rows.size());
}

QHash<int, QByteArray> CodesListModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(NameRole, "name");
    names.insert(CodeRole, "code");
    names.insert(RawCodeRole, "rawCode");
    names.insert(HiddenRole, "hidden");
    names.insert(CounterBasedRole, "counterBased");
    names.insert(SecondsLeftRole, "secondsLeft");
    names.insert(ExpiringRole, "expiring");
    return names;
}

QVariant CodesListModel::data(const QModelIndex& index, int role) const {
    // Invalid, child and out-of-range indexes are rejected here, so account(row) below only sees
    // existing rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const OtpAccount& shown = account(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return shown.title();
    case IdRole:
        return shown.id;
    case NameRole:
        return QStringLiteral("acct-") + shown.id;
    // Accessibility reads the displayed code, so a hidden code is announced as dots, not digits.
    case Qt::AccessibleDescriptionRole:
    case CodeRole:
        return rowState(index.row()).code;
    case RawCodeRole:
        return code(shown);
    case HiddenRole:
        return isHidden(shown.id);
    case CounterBasedRole:
        return shown.type == QLatin1String("hotp");
    case SecondsLeftRole:
        return secondsLeft(shown, _now);
    case ExpiringRole:
        return rowState(index.row()).expiring;
    default:
        return {};
    }
}

AccountRowState CodesListModel::rowState(int row) const {
    const OtpAccount& shown = account(row);
    AccountRowState state;
    state.id = shown.id;
    state.title = shown.title();
    // The label is kept apart only when an issuer is also set; with one of the two missing, it
    // stays empty.
    if (!shown.issuer.isEmpty() && !shown.label.isEmpty())
        state.label = shown.label;
    state.letter = badgeLetter(state.title);
    state.color = accountColor(shown);
    state.hidden = isHidden(shown.id);
    // A hidden code is neither computed nor kept in the row.
    state.rawCode = state.hidden ? QString() : code(shown);
    state.code = state.hidden ? hiddenCode : groupCode(state.rawCode);
    state.counterBased = shown.type == QLatin1String("hotp");
    state.secondsLeft = secondsLeft(shown, _now);
    // For example, period 30 with 12 seconds left gives a ring fraction of 0.4. A period below 1
    // divides by 1.
    state.ringFraction = double(state.secondsLeft) / double(qMax<qint64>(1, shown.period));
    // Counter-based rows never expire. With expiringSeconds 5, a time-based row at 5 seconds left
    // is expiring, and at 6 seconds it is not.
    state.expiring = shown.type != QLatin1String("hotp") && state.secondsLeft <= expiringSeconds;
    return state;
}

QString CodesListModel::code(const OtpAccount& shown) const {
    const QString key = slotKey(shown, _now);
    // A hit returns the code cached for this account's current step without computing again.
    const auto found = _cache.constFind(key);
    if (found != _cache.constEnd())
        return *found;
    ++_computed;
    // A failed computation caches the placeholder too, so it is not retried within the same slot.
    const QString computed = accountCode(shown, _now).value_or(codePlaceholder);
    _cache.insert(key, computed);
    return computed;
}

void CodesListModel::setNow(qint64 now) {
    _now = now;
    // Past the bound the cache holds codes of past steps: start again; shown rows compute
    // theirs at their next paint.
    if (_cache.size() > cacheLimit)
        _cache.clear();
}

std::optional<bool> CodesListModel::fullRepaintBetween(const OtpAccount& shown, qint64 before,
                                                       qint64 after) {
    // A counter-based code does not depend on time, so a tick never repaints its row.
    if (shown.type == QLatin1String("hotp"))
        return std::nullopt;
    // A different slot key means a new time step and therefore a new code to draw.
    if (slotKey(shown, before) != slotKey(shown, after))
        return true;
    const bool expiringBefore =
        shown.type != QLatin1String("hotp") && secondsLeft(shown, before) <= expiringSeconds;
    const bool expiringAfter =
        shown.type != QLatin1String("hotp") && secondsLeft(shown, after) <= expiringSeconds;
    // Within one step, only crossing the expiring threshold changes the row's colour. For example,
    // 6 seconds left before and 5 seconds left after gives true.
    return expiringBefore != expiringAfter;
}

void CodesListModel::setQuery(const QString& query) {
    if (query == _query)
        return;
    _query = query;
    _sync();
}

void CodesListModel::setHiding(bool hiding) {
    if (hiding == _hiding)
        return;
    _hiding = hiding;
    // Hiding changes the code text of every row at once, so all rows repaint in place.
    _rowsChangedInPlace();
}

void CodesListModel::setRevealed(std::optional<QString> id) {
    if (id == _revealed)
        return;
    // Both the row losing the reveal and the row gaining it repaint. An empty side, or an id not
    // shown because it is absent or filtered out, is skipped.
    const std::optional<QString> previous = std::exchange(_revealed, std::move(id));
    for (const std::optional<QString>& changed : {previous, _revealed}) {
        if (!changed)
            continue;
        const QModelIndex at = indexOf(*changed);
        if (at.isValid())
            emit dataChanged(at, at);
    }
}

int CodesListModel::rowOf(const QString& id) const {
    // indexOf yields -1 for an id not in _ids, which is the "not shown" answer.
    return int(_ids.indexOf(id));
}

QModelIndex CodesListModel::indexOf(const QString& id) const {
    const int row = rowOf(id);
    return row < 0 ? QModelIndex() : index(row);
}

void CodesListModel::_sync() {
    QList<int> rows;
    QStringList ids;
    QSet<QString> present;
    const QList<OtpAccount>& accounts = _vault->accounts();
    // A query of only spaces filters nothing.
    const bool filtering = !_query.trimmed().isEmpty();
    rows.reserve(accounts.size());
    ids.reserve(accounts.size());
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        const OtpAccount& candidate = accounts[i];
        // The first occurrence in vault order wins. A duplicate is marked present before the
        // filter runs, so a later duplicate that matches the query still never shows.
        if (present.contains(candidate.id))
            continue; // one row per id
        present.insert(candidate.id);
        if (filtering && !matchesQuery(candidate, _query))
            continue;
        // Storing the vault index rather than the account lets account(row) read straight from the
        // shared _accounts list.
        rows.append(int(i));
        ids.append(candidate.id);
    }
    if (ids == _ids) {
        // Same rows in the same order (a rename, an advanced counter): views keep their
        // selection and scroll position and repaint what they show.
        _accounts = accounts;
        _rows = std::move(rows);
        _rowsChangedInPlace();
        return;
    }
    // Any other change of the ids, in their set or their order, resets the model. Views get
    // modelAboutToBeReset before the lists change and modelReset after.
    beginResetModel();
    _accounts = accounts;
    _rows = std::move(rows);
    _ids = std::move(ids);
    endResetModel();
}

void CodesListModel::_rowsChangedInPlace() {
    // One signal covers every row. An empty list emits nothing.
    if (!_rows.isEmpty())
        emit dataChanged(index(0), index(int(_rows.size()) - 1));
}

} // namespace keywell

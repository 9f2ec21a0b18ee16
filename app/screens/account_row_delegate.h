#pragma once

#include <QIcon>
#include <QStyledItemDelegate>

namespace keywell {

struct AccountRowState;

// Paints one row of the codes list from the model's row state: a card with the badge, the title,
// the label, the code and, on the right, the countdown ring or the "Next code" button of a
// counter-based account. Every row has the same size, set by the view (its cell); the places
// inside a cell are given by the static functions, which the view uses for hits and repaints.
class AccountRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Compact desktop rows: title, label and code one above the other.
    static constexpr int rowHeight = 80;

    explicit AccountRowDelegate(QObject* parent = nullptr);

    void setCellSize(const QSize& size) { _cellSize = size; }
    QSize cellSize() const { return _cellSize; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the ring (time-based) or the "Next code" button (counter-based) sits in a cell.
    static QRect trailingRect(const QRect& cell);
    // Where the code is drawn in a cell; its top depends on whether a label line is shown.
    static QRect codeRect(const QRect& cell, bool withLabel);

    // While set, a paint only renews the countdown rings (the view knows its paint covers
    // nothing else): the card's rounded outline is most of the cost of painting a row.
    void setRingsOnly(bool ringsOnly) { _ringsOnly = ringsOnly; }

    // Rows painted whole, and rings painted alone, since the delegate was made: the work of the
    // view, for tests and benchmarks.
    qint64 rowsPainted() const { return _painted; }
    qint64 ringsPainted() const { return _ringsPainted; }

private:
    void paintRow(QPainter* painter, const QRect& cell, const AccountRowState& state, bool hovered,
                  bool selected) const;
    // The ring of a time-based row or the "Next code" button of a counter-based one.
    void paintTrailing(QPainter* painter, const QRect& cell, const AccountRowState& state) const;

    QSize _cellSize{480, rowHeight};
    QIcon _nextIcon;
    bool _ringsOnly = false;
    mutable qint64 _painted = 0;
    mutable qint64 _ringsPainted = 0;
};

} // namespace keywell

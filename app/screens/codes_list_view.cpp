/*
 * A wrapping list view that lays the model's rows out in one to four columns of equal cells and
 * repaints only what a clock tick changes. It turns mouse and keyboard input into signals that
 * carry the account id. Resizing runs _fitColumns, which sets the delegate's cell size. advance
 * marks whole cells or just their countdown rings as dirty, and paintEvent tells the delegate when
 * only those rings need drawing. Press, the long-press timer and release share _pressedId,
 * _pressedAt and _longPressed, so one gesture yields at most one of a tap, a next request or a
 * menu. The scroll range is stretched by bottomSpace, and scrollTo keeps rows above that band.
 */
#include "codes_list_view.h"

#include "screens/account_row_delegate.h"
#include "screens/codes_list_model.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTimerEvent>

namespace keywell {

CodesListView::CodesListView(CodesListModel* model, QWidget* parent)
    : QListView(parent), _model(model), _delegate(new AccountRowDelegate(this)) {
    setObjectName(QStringLiteral("codes-list"));
    setModel(_model);
    setItemDelegate(_delegate);
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    // Uniform sizes let the view take one cell size from the delegate and use it for every row.
    setUniformItemSizes(true);
    setSpacing(0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
    // One arrow step on the scroll bar moves half a row.
    verticalScrollBar()->setSingleStep(AccountRowDelegate::rowHeight / 2);

    // A change of the rows (a move, a delete, a new search) keeps the selected account and the
    // scroll position where they still make sense.
    connect(_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // The id is kept, not the row number, because the reset may move the account to another
        // row or drop it.
        _keptId = _id(currentIndex());
        _keptScroll = verticalScrollBar()->value();
    });
    connect(_model, &QAbstractItemModel::modelReset, this, [this] {
        // Laying out now makes the new rows' positions and the scroll range current before the
        // selection and the old scroll value are put back.
        executeDelayedItemsLayout();
        const QModelIndex current = _model->indexOf(_keptId);
        if (current.isValid())
            selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
        // setValue clamps to the new range, so a list that became shorter ends up scrolled to its
        // end.
        verticalScrollBar()->setValue(_keptScroll);
    });
    _fitColumns();
}

QString CodesListView::_id(const QModelIndex& index) const {
    return index.isValid() ? _model->account(index.row()).id : QString();
}

void CodesListView::_fitColumns() {
    // The width the view lays rows out in: it keeps room for a scroll bar that may appear.
    const int scrollBar =
        style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    // The qMax keeps the width at least 1 on a viewport narrower than the scroll bar.
    const int width = qMax(1, maximumViewportSize().width() - scrollBar);
    // For example, a 1000-pixel viewport with a 15-pixel scroll bar gives 985 / 290 = 3 columns
    // and cells 985 / 3 - 1 = 327 wide. A width under 290 still gives one column.
    const int columns = qBound(1, width / minColumnWidth, maxColumns);
    // A pixel short of the even share: the view wraps a line whose cells fill the width exactly.
    const QSize cell(width / columns - 1, AccountRowDelegate::rowHeight);
    // Nothing changed, so no relayout is scheduled, which avoids a layout pass on every resize
    // step.
    if (cell == _delegate->cellSize() && columns == _columns)
        return;
    _columns = columns;
    _delegate->setCellSize(cell);
    // Only schedules the layout; the view applies it before its next paint or when a later call
    // forces it.
    scheduleDelayedItemsLayout();
}

void CodesListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    _fitColumns();
}

std::pair<int, int> CodesListView::rowsInSight() const {
    const int count = _model->rowCount();
    // An empty model has no rows in sight, and neither does a viewport whose top-left corner falls
    // on no cell.
    if (count == 0)
        return {-1, -1};
    const QRect area = viewport()->rect();
    const QModelIndex first = indexAt(area.topLeft());
    if (!first.isValid())
        return {-1, -1};
    // The bottom right cell may be past the last row (a short last line, or no more rows).
    const QModelIndex last = indexAt(area.bottomRight());
    if (last.isValid())
        return {first.row(), last.row()};
    // The bottom-left cell starts the last visible line, and adding columns - 1 reaches that
    // line's end, capped at the last row. For example, with 3 columns, bottom-left row 9 and 11
    // rows, the last row is min(10, 11) = 10.
    const QModelIndex lastInLine = indexAt(QPoint(area.left(), area.bottom()));
    if (lastInLine.isValid())
        return {first.row(), qMin(count - 1, lastInLine.row() + _columns - 1)};
    // With no cell at the bottom-left either, the rows end above the bottom, so every row from
    // first onward is in sight.
    return {first.row(), count - 1};
}

void CodesListView::advance(qint64 before, qint64 after) {
    const auto [first, last] = rowsInSight();
    if (first < 0)
        return;
    QRegion dirty;
    for (int row = first; row <= last; ++row) {
        const std::optional<bool> whole =
            CodesListModel::fullRepaintBetween(_model->account(row), before, after);
        if (!whole)
            continue;
        const QRect cell = visualRect(_model->index(row));
        if (*whole) {
            dirty += cell;
        } else {
            // The row's code and colour stay the same, so only its trailing ring area is marked
            // dirty.
            const QRect ring = AccountRowDelegate::trailingRect(cell);
            dirty += ring;
            // paintEvent compares the coming paint region against these rings to decide whether
            // rows may draw their rings alone.
            _ringsPending += ring;
        }
    }
    if (!dirty.isEmpty())
        viewport()->update(dirty);
}

void CodesListView::paintEvent(QPaintEvent* event) {
    // A paint that covers only rings the last tick moved renews those rings alone.
    const bool ringsOnly = !_ringsPending.isEmpty() && (event->region() - _ringsPending).isEmpty();
    // Clearing on every paint means rings are drawn alone at most once after each advance.
    _ringsPending = QRegion();
    _delegate->setRingsOnly(ringsOnly);
    QListView::paintEvent(event);
    // Reset so that paints not caused by advance draw full rows.
    _delegate->setRingsOnly(false);
}

QModelIndex CodesListView::indexForName(const QString& name) {
    static const QString prefix = QStringLiteral("acct-");
    if (!name.startsWith(prefix))
        return {};
    // Laying out first lets the caller ask for the returned row's rectangle at once.
    executeDelayedItemsLayout();
    return _model->indexOf(name.mid(prefix.size()));
}

QRect CodesListView::rowRect(const QModelIndex& index) {
    executeDelayedItemsLayout();
    return visualRect(index);
}

void CodesListView::mousePressEvent(QMouseEvent* event) {
    // The base view handles selection and focus first. The tap and long-press tracking below only
    // add to it.
    QListView::mousePressEvent(event);
    // Any press cancels an earlier long press and forgets its row before a new one may start.
    _longPress.stop();
    _pressedId.clear();
    if (event->button() != Qt::LeftButton)
        return;
    _pressedAt = event->position().toPoint();
    _pressedId = _id(indexAt(_pressedAt));
    _longPressed = false;
    // The long-press timer runs only when the press landed on a row.
    if (!_pressedId.isEmpty())
        _longPress.start(longPressMs, this);
}

void CodesListView::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    _longPress.stop();
    const QString pressed = std::exchange(_pressedId, QString());
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // A tap needs a press and a release on the same account with no long press in between.
    // Releasing over another row or off the rows cancels it.
    if (pressed.isEmpty() || _longPressed || _id(index) != pressed)
        return;
    // On a counter-based row, a release inside the trailing area asks for the next counter value
    // instead of a tap.
    if (_model->account(index.row()).type == QLatin1String("hotp") &&
        AccountRowDelegate::trailingRect(visualRect(index)).contains(at)) {
        emit nextRequested(pressed);
        return;
    }
    emit tapped(pressed);
}

void CodesListView::timerEvent(QTimerEvent* event) {
    // Timers other than the long press belong to the base view.
    if (event->timerId() != _longPress.timerId())
        return QListView::timerEvent(event);
    _longPress.stop();
    // Setting this flag makes the coming release skip the tap, since the menu has already opened.
    _longPressed = true;
    if (!_pressedId.isEmpty())
        emit menuRequested(_pressedId, _pressedAt);
}

bool CodesListView::viewportEvent(QEvent* event) {
    // Leaving the viewport only stops the long press. A release back on the same row still counts
    // as a tap.
    if (event->type() == QEvent::Leave)
        _longPress.stop();
    return QListView::viewportEvent(event);
}

void CodesListView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    _longPress.stop();
    _pressedId.clear();
    // A menu opened by the mouse uses the row under the pointer. One opened by the keyboard uses
    // the current row and opens near its left edge.
    const QModelIndex index =
        event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    if (index.isValid()) {
        setCurrentIndex(index);
        emit menuRequested(_id(index), event->reason() == QContextMenuEvent::Mouse
                                           ? event->pos()
                                           : _menuPoint(index));
    }
}

void CodesListView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool menu = event->key() == Qt::Key_Menu ||
                      (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    // The keypad flag alone still counts as no modifier, so keypad keys behave like the main keys.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool remove = plain && event->key() == Qt::Key_Delete;
    const bool rename = plain && event->key() == Qt::Key_F2;
    // Every key handled here is accepted even with no current row, so it never reaches the base
    // view.
    if (enter || menu || remove || rename || event->matches(QKeySequence::Copy)) {
        event->accept();
        if (!current.isValid())
            return;
        if (menu)
            emit menuRequested(_id(current), _menuPoint(current));
        else if (remove)
            emit deleteRequested(_id(current));
        else if (rename)
            emit renameRequested(_id(current));
        else
            emit tapped(_id(current));
        return;
    }
    QListView::keyPressEvent(event);
}

QPoint CodesListView::_menuPoint(const QModelIndex& index) const {
    const QRect row = visualRect(index);
    // The menu opens 24 pixels in from the row's left edge, at its vertical centre.
    return QPoint(row.left() + 24, row.center().y());
}

void CodesListView::updateGeometries() {
    QListView::updateGeometries();
    // The rows end a band above the bottom when scrolled to the end, so the last one can be
    // brought out from under the add button.
    const int content = contentsSize().height();
    const int view = viewport()->height();
    // For example, contents 800 high with a 600-high viewport give a maximum of 800 + 96 - 600 =
    // 296. Contents 400 high give 0, so a short list does not scroll.
    const int extra = qMax(0, content + bottomSpace - view);
    // The range is set only when it differs, so the scroll bar is not touched on each geometry
    // update.
    if (verticalScrollBar()->maximum() != extra)
        verticalScrollBar()->setRange(0, extra);
}

void CodesListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // Other hints, and an invalid index, keep the base view's behaviour.
    if (hint != EnsureVisible || !index.isValid()) {
        QListView::scrollTo(index, hint);
        return;
    }
    executeDelayedItemsLayout();
    const QRect row = visualRect(index);
    // For example, a 600-pixel viewport leaves 504 pixels clear above the band.
    const int clear = viewport()->height() - bottomSpace;
    QScrollBar* bar = verticalScrollBar();
    // A row above the top scrolls up by its overflow. A row ending below the clear part scrolls
    // down by its overflow: a bottom at 540 with 504 clear scrolls by 36. A row taller than the
    // clear part is left where it is.
    if (row.top() < 0)
        bar->setValue(bar->value() + row.top());
    else if (row.bottom() > clear && row.height() <= clear)
        bar->setValue(bar->value() + row.bottom() - clear);
}

} // namespace keywell

#pragma once

#include <QBasicTimer>
#include <QListView>
#include <QRegion>
#include <utility>

namespace keywell {

class AccountRowDelegate;
class CodesListModel;

// The codes list on screen: one view over the model, whose delegate paints only the rows in
// sight, so its cost follows the window, not the number of accounts. Rows flow left to right in
// as many columns as the width allows. A click is a tap (the "Next code" place of a
// counter-based row advances its counter instead); a long press or the context-menu gesture
// opens the row menu at the pointer. Keyboard: arrows, Page Up/Down, Home/End move the selection;
// Enter or Ctrl+C taps the selected row; the context-menu key or Shift+F10 opens its menu at the
// row; Delete asks to delete it and F2 renames it. The rows scroll under the add button: the list
// scrolls on past its last row by a band as tall as the button's, so that row can be brought
// clear of it, and a row brought into view by the keyboard or a new account stops above it.
class CodesListView final : public QListView {
    Q_OBJECT
public:
    // Narrowest column before the view drops to fewer columns.
    static constexpr int minColumnWidth = 290;
    static constexpr int maxColumns = 4;
    // The band at the bottom of the view where the floating add button (and a message over it)
    // sits: the list scrolls on past its last row by this much.
    static constexpr int bottomSpace = 96;
    static constexpr int longPressMs = 500;

    explicit CodesListView(CodesListModel* model, QWidget* parent = nullptr);

    CodesListModel* codes() const { return _model; }
    AccountRowDelegate* rowDelegate() const { return _delegate; }
    int columns() const { return _columns; }
    // The first and last rows at least partly in sight, or (-1, -1) when none.
    std::pair<int, int> rowsInSight() const;
    // Repaints the rows in sight for the time moving from `before` to `after`: a row whose code
    // or colour changes wholly, any other time-based row only in its ring.
    void advance(qint64 before, qint64 after);
    // The row whose stable key is `name` ("acct-" + id), laid out; invalid when not shown.
    QModelIndex indexForName(const QString& name);
    // Where that row is, in viewport coordinates (laid out first).
    QRect rowRect(const QModelIndex& index);

    // Scrolls a row into the part of the view the add button leaves clear.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    void tapped(const QString& id);
    // `at` is where the menu opens, in viewport coordinates: the pointer, or the row.
    void menuRequested(const QString& id, const QPoint& at);
    void nextRequested(const QString& id);
    void deleteRequested(const QString& id);
    void renameRequested(const QString& id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;

private:
    // Where a menu opened from the keyboard appears: near the row's left edge.
    QPoint _menuPoint(const QModelIndex& index) const;
    void _fitColumns();
    QString _id(const QModelIndex& index) const;

    CodesListModel* _model;
    AccountRowDelegate* _delegate;
    int _columns = 1;
    QBasicTimer _longPress;
    QString _pressedId;
    QPoint _pressedAt;
    bool _longPressed = false;
    // The selected account and the scroll position, across a change of the rows.
    QString _keptId;
    int _keptScroll = 0;
    // The rings the last advance asked to repaint alone.
    QRegion _ringsPending;
};

} // namespace keywell

#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QWidget>

class QToolButton;

namespace keywell {

// What one row of the codes list shows.
struct AccountRowState {
    QString title;
    QString label; // empty unless both issuer and label are set
    QString letter;
    QColor color;
    QString code;    // as displayed (grouped, hidden or empty)
    QString rawCode; // the cached code it was made from
    bool hidden = false;
    bool expiring = false;
    bool counterBased = false;
    qint64 secondsLeft = 0;
    double ringFraction = 0;

    bool operator==(const AccountRowState&) const = default;
};

// One account in the codes list, its stable key "acct-" + id. The badge, names, code and
// countdown ring are painted by the row itself: one widget per account instead of three keeps a
// long list small under the app's style sheet. A counter-based account gets a "Next code" button
// ("next-" + id). A click is a tap; a long press or the context-menu gesture opens the row menu.
class AccountRow final : public QWidget {
    Q_OBJECT
public:
    AccountRow(const QString& id, QWidget* parent);

    const QString& id() const { return _id; }
    void setState(const AccountRowState& state);
    const AccountRowState& state() const { return _state; }
    // The names the shown title and label were made from.
    const QString& issuer() const { return _issuer; }
    const QString& label() const { return _label; }
    void setNames(const QString& issuer, const QString& label) {
        _issuer = issuer;
        _label = label;
    }

    // What is painted: the code's text and colour, and the ring (time-based accounts only).
    const QString& codeText() const { return _state.code; }
    QColor codeColor() const;
    bool showsRing() const { return !_state.counterBased; }
    QColor ringColor() const;

    QSize sizeHint() const override;

signals:
    void tapped(const QString& id);
    void menuRequested(const QString& id);
    void nextRequested(const QString& id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void placeChildren();
    QRect ringRect() const;
    QRect codeRect() const;

    QString _id;
    QString _issuer;
    QString _label;
    AccountRowState _state;
    bool _stateSet = false;
    QToolButton* _next = nullptr;
    QBasicTimer _longPress;
    bool _pressed = false;
    bool _longPressed = false;
    bool _hovered = false;
};

} // namespace keywell

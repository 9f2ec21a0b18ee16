#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

class QLabel;
class QToolButton;

namespace keywell {

namespace ui {
class CountdownRing;
}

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

// One account in the codes list. Its stable key is "acct-" + id, its code "code-" + id. A click
// is a tap; a long press or the context-menu gesture opens the row menu.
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

private:
    void placeChildren();

    QString _id;
    QString _issuer;
    QString _label;
    AccountRowState _state;
    QLabel* _code;
    ui::CountdownRing* _ring = nullptr;
    QToolButton* _next = nullptr;
    QTimer _longPress;
    bool _pressed = false;
    bool _longPressed = false;
    bool _hovered = false;
};

} // namespace keywell

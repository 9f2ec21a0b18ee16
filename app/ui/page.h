#pragma once

#include "ui/completion.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace keywell::ui {

// A full screen pushed above the current one: a title bar (with a back control unless told
// otherwise) over a body. It covers the whole app like the overlays, and it goes away with the
// screen it was pushed from, so a page never outlives the home it belongs to (locking the app
// closes every page of the unlocked app).
class Page : public QWidget {
    Q_OBJECT
public:
    Page(QWidget* anchor, const QString& title, bool backControl = true);
    ~Page() override;

    // Where the subclass puts its content.
    QVBoxLayout* body() const { return _body; }

    // Shows the page and completes with what it closed with (empty when left by its back
    // control, Escape, or because it went away). The page deletes itself afterwards.
    QCoro::Task<QStringList> exec();
    void close(QStringList result = {});
    bool isClosed() const { return _closed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* _body;
    QWidget* _bar = nullptr;
    QPointer<QWidget> _returnFocus;
    QPointer<QWidget> _home;
    bool _closed = false;
    Completion<QStringList> _result;
};

} // namespace keywell::ui

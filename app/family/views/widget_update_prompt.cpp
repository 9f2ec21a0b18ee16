/*
 * Puts the update flow's prompt into a widget screen. Every method first checks the QPointer to
 * the screen, so once that widget is destroyed the prompt falls silent: offer gives false,
 * closingWindow gives null, and the others do nothing. showProgress creates the progress overlay,
 * and setProgress and endProgress reach it through a second QPointer.
 */
#include "family/views/widget_update_prompt.h"

#include "family/views/update_progress.h"
#include "ui/host_window.h"
#include "ui/message_bar.h"

namespace keywell {

WidgetUpdatePrompt::WidgetUpdatePrompt(QWidget* screen) : _screen(screen) {}

bool WidgetUpdatePrompt::present() const {
    return !_screen.isNull();
}

void WidgetUpdatePrompt::tell(const QString& text) {
    if (_screen)
        ui::MessageBar::show(_screen, text);
}

QCoro::Task<bool> WidgetUpdatePrompt::offer(QString text, QString action) {
    if (!_screen)
        co_return false;
    // Kept until the user acts or closes it: a time limit would take the offer away unseen.
    auto showing = ui::MessageBar::show(_screen, text, ui::MessageBar::keptUntilActed, action);
    const bool taken = co_await std::move(showing);
    co_return taken;
}

void WidgetUpdatePrompt::showProgress(const QString& title, std::function<void()> cancelled) {
    if (!_screen)
        return;
    _progress = new OlvaUpdateProgress(_screen, title);
    // The dialog is the connection's context, so the lambda goes away with it. It calls cancelled
    // only for cancelResult, so a close through endProgress, which uses an empty result, is not
    // taken as a cancel.
    QObject::connect(_progress, &ui::Overlay::finished, _progress,
                     [cancelled = std::move(cancelled)](const QString& result) {
                         if (result == OlvaUpdateProgress::cancelResult)
                             cancelled();
                     });
    _progress->exec(); // closed by endProgress, or by its Cancel
}

void WidgetUpdatePrompt::setProgress(double fraction) {
    if (_progress)
        _progress->setFraction(fraction);
}

void WidgetUpdatePrompt::endProgress() {
    if (_progress)
        _progress->finish(QString());
}

QObject* WidgetUpdatePrompt::closingWindow() const {
    return _screen ? ui::hostWindow(_screen) : nullptr;
}

} // namespace keywell

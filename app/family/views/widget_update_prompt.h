#pragma once

#include "family/update/update_prompt.h"

#include <QPointer>
#include <QWidget>

namespace keywell {

class OlvaUpdateProgress;

// The update's prompt in the window: messages in the message bar of `screen`, the progress
// dialog over it, and the top-level window the user closes (with the zoom on, not the window
// the screen is embedded in).
class WidgetUpdatePrompt final : public UpdatePrompt {
public:
    explicit WidgetUpdatePrompt(QWidget* screen);

    bool present() const override;
    void tell(const QString& text) override;
    QCoro::Task<bool> offer(QString text, QString action) override;
    void showProgress(const QString& title, std::function<void()> cancelled) override;
    void setProgress(double fraction) override;
    void endProgress() override;
    QObject* closingWindow() const override;

private:
    QPointer<QWidget> _screen;
    QPointer<OlvaUpdateProgress> _progress;
};

} // namespace keywell

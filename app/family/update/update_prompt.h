#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>

class QObject;

namespace keywell {

// What the self-update says to the user and asks of them, behind an interface so that the
// update itself needs no widgets. The window's prompt (WidgetUpdatePrompt) shows messages and
// the progress dialog; once its screen is gone, every call does nothing.
class UpdatePrompt {
public:
    virtual ~UpdatePrompt() = default;

    // Whether there is still somewhere to speak: the screen the update was started from.
    virtual bool present() const = 0;
    // A passing message (why there is no update, that one is being applied).
    virtual void tell(const QString& text) = 0;
    // A message kept until acted on, with one action; true when the user took the action.
    virtual QCoro::Task<bool> offer(QString text, QString action) = 0;

    // The download's progress, titled `title`; `cancelled` runs when the user cancels it.
    virtual void showProgress(const QString& title, std::function<void()> cancelled) = 0;
    virtual void setProgress(double fraction) = 0;
    virtual void endProgress() = 0;

    // The window whose closing applies a waiting update; none once it is gone.
    virtual QObject* closingWindow() const = 0;
};

} // namespace keywell

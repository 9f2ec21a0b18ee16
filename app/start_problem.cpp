/*
 * Turns a failed read of the secure box into a StartProblem and builds the start-error screen for
 * it. startProblemOf picks the problem from the SecureBoxError kind; problemText gives the user's
 * explanation; makeStartProblemScreen lays out that text with a button for each remedy that fits
 * the problem and the box's abilities. A button hands its remedy to the caller's callback only
 * after the event loop regains control, with all buttons disabled.
 */
#include "start_problem.h"

#include "i18n/i18n.h"
#include "platform/secure_box.h"
#include "ui/plain_text.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace keywell {

StartProblem startProblemOf(const std::exception& error) {
    // Any exception that is not a SecureBoxError, and a SecureBoxError of kind Failed, both end as
    // Unreadable.
    const auto* boxError = dynamic_cast<const SecureBoxError*>(&error);
    if (boxError == nullptr)
        return StartProblem::Unreadable;
    switch (boxError->kind()) {
    case SecureBoxError::Kind::Unopenable:
        return StartProblem::Damaged;
    case SecureBoxError::Kind::KeyMissing:
        return StartProblem::KeyMissing;
    case SecureBoxError::Kind::StoreUnavailable:
        return StartProblem::StoreUnavailable;
    case SecureBoxError::Kind::Failed:
        break;
    }
    return StartProblem::Unreadable;
}

namespace {

QString problemText(StartProblem problem, bool lastGoodCopy) {
    // Shared by Damaged without a last good copy and by KeyMissing; the other two problems offer
    // nothing to set aside.
    const QString setAside = t(QStringLiteral(
        "You can move the unreadable files into a dated folder, where they are kept and never "
        "deleted, and start again with a new PIN. Then restore your accounts from a backup in "
        "Settings."));
    switch (problem) {
    case StartProblem::Damaged:
        return t(QStringLiteral("Your saved lock settings are here but cannot be opened: the file "
                                "is damaged, or was locked with a key this computer no longer "
                                "has. Nothing was changed.")) +
               QLatin1Char(' ') +
               (lastGoodCopy ? t(QStringLiteral("Their last good copy can be put back; the "
                                                "latest change may be missing."))
                             : setAside);
    case StartProblem::KeyMissing:
        return t(QStringLiteral(
                   "The key to your saved data is missing: it is no longer in this computer's "
                   "credential store or in the data folder (for example after a new user "
                   "profile or a reset of the store). Your files are here, unchanged, and no "
                   "new key was made.")) +
               QLatin1Char(' ') + setAside;
    case StartProblem::StoreUnavailable:
        return t(QStringLiteral(
            "The key to your accounts is kept in this computer's credential store, which cannot "
            "be reached now. Unlock or start it (for example by signing in to your desktop), "
            "then try again. Nothing was changed."));
    case StartProblem::Unreadable:
        break;
    }
    return t(QStringLiteral("The secure store could not be read, so the app cannot check your "
                            "PIN. Nothing was changed. Close the app and try again."));
}

} // namespace

QWidget* makeStartProblemScreen(StartProblem problem, bool lastGoodCopy, bool canSetAside,
                                std::function<void(StartRemedy)> chosen, QWidget* parent) {
    auto* screen = new QWidget(parent);
    screen->setObjectName(QStringLiteral("start-error"));
    auto* layout = new QVBoxLayout(screen);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(18);
    // Only the credential-store problem gets a title, since it is a wait for something outside the
    // app.
    if (problem == StartProblem::StoreUnavailable) {
        auto* title = ui::plainLabel(
            t(QStringLiteral("Waiting for this computer's credential store…")), screen);
        title->setObjectName(QStringLiteral("placeholder-title"));
        layout->addWidget(title, 0, Qt::AlignHCenter);
    }
    auto* text = ui::plainLabel(problemText(problem, lastGoodCopy), screen);
    text->setObjectName(QStringLiteral("placeholder-text"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    // A fixed width lets the wrapped text take the height it needs.
    text->setFixedWidth(520);
    layout->addWidget(text, 0, Qt::AlignHCenter);

    QList<QPushButton*> buttons;
    // The first button offered is "filled" and later ones "text", so the order of the offer calls
    // below decides which remedy is primary. buttons is captured by reference and used only while
    // the screen is built.
    const auto offer = [&](StartRemedy remedy, const QString& name, const QString& label) {
        auto* button = new QPushButton(label, screen);
        button->setObjectName(name);
        button->setProperty("variant",
                            buttons.isEmpty() ? QStringLiteral("filled") : QStringLiteral("text"));
        button->setCursor(Qt::PointingHandCursor);
        buttons.append(button);
        layout->addWidget(button, 0, Qt::AlignHCenter);
        QObject::connect(button, &QPushButton::clicked, screen, [screen, remedy, chosen] {
            // Every button on the screen is disabled, so a second click cannot queue another
            // remedy before the first runs.
            for (QPushButton* each : screen->findChildren<QPushButton*>())
                each->setEnabled(false);
            // From the event loop: the remedy may end by replacing this screen.
            QTimer::singleShot(0, screen, [remedy, chosen] { chosen(remedy); });
        });
    };
    // Worked cases: Damaged with lastGoodCopy and canSetAside gives "Use the last good copy"
    // (filled), then "Set … aside" (text); Damaged or KeyMissing with canSetAside false gives no
    // button at all; KeyMissing with canSetAside gives set-aside only.
    const bool settable =
        canSetAside && (problem == StartProblem::Damaged || problem == StartProblem::KeyMissing);
    if (problem == StartProblem::Damaged && lastGoodCopy && canSetAside)
        offer(StartRemedy::LastGoodCopy, QStringLiteral("start-last-good-copy"),
              t(QStringLiteral("Use the last good copy")));
    if (settable)
        offer(StartRemedy::SetAside, QStringLiteral("start-set-aside"),
              t(QStringLiteral("Set the unreadable data aside and start again")));
    // Unreadable and StoreUnavailable offer Retry only; they never get a set-aside button.
    if (problem == StartProblem::StoreUnavailable || problem == StartProblem::Unreadable)
        offer(StartRemedy::Retry, QStringLiteral("start-retry"), t(QStringLiteral("Try again")));
    return screen;
}

} // namespace keywell

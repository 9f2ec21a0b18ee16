/*
 * A test fixture that shows the approvals screen against an in-process reference service, with a
 * real Approvals store kept in an in-memory secure box and in-memory preferences. The constructor
 * makes deviceClock the current clock, and the service starts from the same value. Tests set up
 * state first, either by pairing or by writing stored pairings into box. They then call show(),
 * which loads the store before building the window. After that they start sign-ins at the service,
 * drive the screen by name with click and refreshByButton, and check the results with find, shown,
 * message and statusAtService.
 */
#pragma once

#include "engine/clock.h"
#include "screens/approvals_screen.h"
#include "service/running_service.h"
#include "store/approvals.h"
#include "support/await.h"
#include "support/memory_preferences.h"
#include "support/memory_secure_box.h"
#include "ui/message_bar.h"
#include "ui/overlay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace keywell::test {

// The approvals screen in a shown window, with a real Approvals talking to the reference
// service in this process on 127.0.0.1; the device and the service share one start time.
class ApprovalsScreenFixture : public ::testing::Test {
protected:
    static constexpr qint64 start = 1'750'000'000'000;

    // The body runs after every member is built, so deviceClock already exists when it becomes the
    // current clock for the whole test.
    ApprovalsScreenFixture() { Clock::setCurrent(&deviceClock); }
    ~ApprovalsScreenFixture() override {
        // Deleting the window also deletes the screen, its child, and both QPointers then read
        // null. The clock is cleared only after this.
        delete window;
        Clock::setCurrent(nullptr);
    }

    void show() {
        // Loads before building, so a pairing made by pair() or written into box beforehand is
        // what the screen starts from.
        await(approvals.load());
        window = new QWidget;
        window->resize(720, 900);
        // MessageBar::current(window) in message() looks for the bar under this overlay host.
        ui::markOverlayHost(window);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        // Only the approvals slot of Services is filled; the first two are null.
        screen = new ApprovalsScreen(Services{nullptr, nullptr, &approvals}, window);
        layout->addWidget(screen);
        window->show();
        // Lets the shown window lay out before a test checks what is visible.
        QApplication::processEvents();
    }

    // Pairs `username` as the add flow does and stops the polling the pairing started, once its
    // first poll has ended.
    Pairing pair(const QString& username = QStringLiteral("alice")) {
        // The spy is made before pairing so that every changed signal from this call on is
        // counted.
        QSignalSpy changed(&approvals, &Approvals::changed);
        EXPECT_EQ(await(approvals.pair(service.pairLink(service.token(username)), "Phone")),
                  std::nullopt);
        // Stops further polling, so later polls happen only when a test asks for one, as
        // refreshByButton does.
        approvals.stop();
        // Waits until two changed signals have arrived, or until a 5 s wait passes with none.
        while (changed.size() < 2 && changed.wait(5000)) {
        }
        // The newest pairing, the one just made, is last.
        return approvals.pairings().constLast();
    }

    // What a browser sends; the card shows it as "Firefox on Linux".
    static constexpr const char* browserAgent =
        "Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0";

    // What the service hands the browser for one sign-in: the challenge that names the card, the
    // number to pick, and the numbers offered.
    struct SignIn {
        QString challenge;
        int number = 0;
        QList<int> choices;
    };
    SignIn startSignIn(const QString& username = QStringLiteral("alice"),
                       const QString& ip = QStringLiteral("127.0.0.1")) {
        // Calls the service's sign-in handler in this process, with the fixed browserAgent string.
        const nlohmann::ordered_json reply =
            service.authn.startSignIn(username, browserAgent, ip).body;
        SignIn signIn{QString::fromStdString(reply["challenge"].get<std::string>()),
                      reply["number"].get<int>(),
                      {}};
        for (const auto& choice : reply["choices"])
            signIn.choices.append(choice.get<int>());
        return signIn;
    }
    // Reads the sign-in's status straight from the service, for example "approved" or "denied"
    // after an answer.
    QString statusAtService(const QString& challenge) {
        return QString::fromStdString(
            service.authn.signInStatus(challenge).body["status"].get<std::string>());
    }

    template <typename T = QWidget> T* find(const QString& name) const {
        return window->findChild<T*>(name);
    }
    // Returns false both when no widget has that name and when it exists but is hidden.
    bool shown(const QString& name) const {
        QWidget* widget = find(name);
        return widget != nullptr && widget->isVisible();
    }
    // Searching under `within` tells apart buttons that share a name on several rows or cards,
    // such as remove, deny and pick-N.
    void click(const QString& name, QWidget* within = nullptr) {
        QWidget* scope = within != nullptr ? within : window.data();
        auto* button = scope->findChild<QAbstractButton*>(name);
        // An ASSERT inside a void helper returns from the helper only; the calling test continues
        // but is marked failed.
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static bool waitFor(const std::function<bool()>& condition, int ms = 10000) {
        return QTest::qWaitFor(condition, ms);
    }
    QString message() const {
        ui::MessageBar* bar = ui::MessageBar::current(window);
        if (bar == nullptr)
            return {};
        auto* label = bar->findChild<QLabel*>(QStringLiteral("message-text"));
        return label != nullptr ? label->text() : QString();
    }
    bool waitForMessage(const QString& text) {
        return waitFor([&] { return message() == text; });
    }
    // Refreshes the way a user does with the screen's button, and waits for that poll.
    void refreshByButton() {
        click(QStringLiteral("approvals-refresh"));
        // isRefreshing turning false marks the end of the poll that the click started.
        ASSERT_TRUE(waitFor([&] { return !screen->isRefreshing(); }));
    }

    ManualClock deviceClock{start};
    RunningService service{start};
    MemorySecureBox box;
    MemoryPreferences preferences;
    // Keeps pairings in box; a test can insert "pairings.v1" into box.values before show() to
    // start with stored pairings.
    Approvals approvals{box, preferences};
    QPointer<QWidget> window;
    QPointer<ApprovalsScreen> screen;
};

} // namespace keywell::test

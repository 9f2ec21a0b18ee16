#pragma once

#include "auth_app.h"
#include "engine/clock.h"
#include "platform/preferences.h"
#include "platform/secure_box.h"
#include "screens/file_picker.h"
#include "screens/services.h"
#include "store/app_lock.h"
#include "store/approvals.h"
#include "store/vault.h"
#include "support/await.h"
#include "support/memory_preferences.h"
#include "support/memory_secure_box.h"
#include "ui/message_bar.h"
#include "ui/overlay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace keywell::test {

// Answers the save and open dialogs as a test tells it to.
class TestFilePicker final : public FilePicker {
public:
    QCoro::Task<SaveResult> save(QWidget*, QString title, QString suggestedName,
                                 QByteArray bytes) override {
        saveTitle = title;
        suggested = suggestedName;
        if (!savePath)
            co_return SaveResult{SaveOutcome::Cancelled, {}};
        // A disk that takes only part of the file and still says it is done.
        if (keepOnlyBytes)
            bytes.truncate(*keepOnlyBytes);
        co_return SaveResult{writeFileAtomically(*savePath, bytes) ? SaveOutcome::Saved
                                                                   : SaveOutcome::Failed,
                             *savePath};
    }
    QCoro::Task<std::optional<QString>> open(QWidget*, QString title,
                                             QStringList patterns) override {
        openTitle = title;
        openPatterns = patterns;
        co_return openPath;
    }
    QCoro::Task<std::optional<QString>> chooseFolder(QWidget*, QString title) override {
        folderTitle = title;
        co_return folderPath;
    }

    std::optional<QString> savePath;
    std::optional<qsizetype> keepOnlyBytes;
    std::optional<QString> openPath;
    std::optional<QString> folderPath;
    QString saveTitle, suggested, openTitle, folderTitle;
    QStringList openPatterns;
};

// In-memory stores behind the shared instances, a settable clock, the three services loaded
// from them, a test file picker, and a shown window whose root holds the overlays and one home
// widget that screens and pages are opened from.
class ScreenFixture : public ::testing::Test {
protected:
    ScreenFixture() {
        Clock::setCurrent(&clock);
        AppLock::biometricAvailable = []() -> QCoro::Task<bool> {
            co_return false;
        };
        AppLock::biometricAuth = [](QString) -> QCoro::Task<bool> {
            co_return false;
        };
    }
    ~ScreenFixture() override {
        delete window;
        // The root owns the services once it has them.
        if (!rootStarted) {
            delete services.vault;
            delete services.lock;
            delete services.approvals;
        }
        Clock::setCurrent(nullptr);
    }

    void loadServices() {
        services = Services{new Vault, new AppLock,
                            new Approvals(SecureBox::instance(), Preferences::instance())};
        await(services.vault->load());
        await(services.lock->load());
        await(services.approvals->load());
    }

    // The window with the root and its home; `screen`, when given, becomes the home's content.
    void show(QWidget* screen = nullptr) {
        window = new QWidget;
        window->resize(900, 800);
        ui::markOverlayHost(window);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        home = new QWidget(window);
        home->setObjectName(QStringLiteral("test-home"));
        auto* homeLayout = new QVBoxLayout(home);
        if (screen != nullptr)
            homeLayout->addWidget(screen);
        layout->addWidget(home);
        window->show();
        QApplication::processEvents();
    }

    // The real root with the loaded services, in a shown window, as the host gives it.
    void startRoot() {
        window = new QWidget;
        window->resize(1000, 800);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        root = new AuthApp(services, window);
        rootStarted = true;
        layout->addWidget(root);
        window->show();
        QApplication::processEvents();
    }
    QString homeName() const {
        return root && root->home() ? root->home()->objectName() : QString();
    }

    template <typename T = QWidget> T* find(const QString& name) const {
        return window->findChild<T*>(name);
    }
    void click(const QString& name) {
        auto* button = find<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Presses the digit keys of `digits` on the keypad found under `within` (the window when
    // null).
    void typePin(const QString& digits, QWidget* within = nullptr) {
        QWidget* scope = within != nullptr ? within : window.data();
        for (const QChar digit : digits) {
            auto* key = scope->findChild<QAbstractButton*>(QStringLiteral("pin-") + digit);
            ASSERT_NE(key, nullptr);
            ASSERT_TRUE(key->isEnabled());
            QTest::mouseClick(key, Qt::LeftButton);
        }
    }
    static bool waitFor(const std::function<bool()>& condition, int ms = 15000) {
        return QTest::qWaitFor(condition, ms);
    }
    // The text of the message bar now shown, or empty.
    QString message() const {
        ui::MessageBar* bar =
            ui::MessageBar::current(root ? static_cast<QWidget*>(root) : window.data());
        if (bar == nullptr)
            return {};
        auto* label = bar->findChild<QLabel*>(QStringLiteral("message-text"));
        return label != nullptr ? label->text() : QString();
    }
    bool waitForMessage(const QString& text) {
        return waitFor([&] { return message() == text; });
    }

    ManualClock clock{1'700'000'000'000};
    ScopedMemorySecureBox box;
    ScopedMemoryPreferences preferences;
    ScopedInstance<TestFilePicker> picker;
    Services services;
    QPointer<QWidget> window;
    QPointer<QWidget> home;
    QPointer<AuthApp> root;
    bool rootStarted = false;
};

inline OtpAccount account(const QString& issuer, const QString& label,
                          const QString& secret = QStringLiteral("JBSWY3DPEHPK3PXP")) {
    OtpAccount result;
    result.id = issuer + label;
    result.issuer = issuer;
    result.label = label;
    result.secret = secret;
    return result;
}

} // namespace keywell::test

#pragma once

#include "auth_app.h"
#include "engine/clock.h"
#include "family/core/places.h"
#include "family/views/zoom.h"
#include "platform/preferences.h"
#include "platform/secure_box.h"
#include "store/app_lock.h"
#include "store/approvals.h"
#include "store/vault.h"
#include "support/await.h"
#include "support/memory_preferences.h"
#include "support/memory_secure_box.h"

#include <QPointer>
#include <gtest/gtest.h>

namespace keywell::test {

// In-memory stores behind the shared instances, a settable clock, and the three real services
// loaded from them as start-up does.
class AppFixture : public ::testing::Test {
protected:
    AppFixture() {
        Clock::setCurrent(&clock);
        // No placements: nothing listens on the discard port of this machine.
        OlvaPlaces::resetForTests();
        OlvaPlaces::setBaseUrl(QStringLiteral("http://127.0.0.1:9"));
    }
    ~AppFixture() override {
        delete window;
        Clock::setCurrent(nullptr);
    }

    Services loadedServices() {
        Services services{new Vault, new AppLock,
                          new Approvals(SecureBox::instance(), Preferences::instance())};
        await(services.vault->load());
        await(services.lock->load());
        await(services.approvals->load());
        return services;
    }

    // The root inside a shown top-level window, as the host gives it.
    AuthApp* start() {
        delete window;
        window = new QWidget;
        window->resize(1000, 800);
        root = new AuthApp(loadedServices(), window);
        root->resize(window->size());
        window->show();
        return root;
    }

    // The root as start-up installs it: inside the zoom view (and what the builder puts around
    // it) in a shown top-level window.
    AuthApp* startWrapped() {
        delete window;
        window = new QWidget;
        window->resize(1000, 800);
        root = new AuthApp(loadedServices());
        QWidget* wrapper = OlvaZoom::builder(root, window);
        wrapper->resize(window->size());
        zoom = wrapper->findChild<OlvaZoom*>();
        if (zoom == nullptr)
            zoom = qobject_cast<OlvaZoom*>(wrapper);
        window->show();
        root->show();
        return root;
    }

    QString homeName() const { return root->home() ? root->home()->objectName() : QString(); }

    template <typename T = QWidget> T* find(const QString& name) const {
        if (T* found = window->findChild<T*>(name); found != nullptr)
            return found;
        // Inside the zoom view the root is no child of the window.
        return root != nullptr ? root->findChild<T*>(name) : nullptr;
    }

    ManualClock clock{1'700'000'000'000};
    ScopedMemorySecureBox box;
    ScopedMemoryPreferences preferences;
    QPointer<QWidget> window;
    AuthApp* root = nullptr;
    OlvaZoom* zoom = nullptr;
};

inline OtpAccount testAccount(const QString& id, const QString& issuer) {
    OtpAccount account;
    account.id = id;
    account.issuer = issuer;
    account.secret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    return account;
}

} // namespace keywell::test

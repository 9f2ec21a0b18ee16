// The lookup's bindings to the app's shared preferences store, apart from the lookup itself so
// that code using only the lookup does not need the store.
#include "i18n.h"
#include "platform/preferences.h"

namespace keywell {

namespace {

Preferences* sharedPreferences() {
    try {
        return &Preferences::instance();
    } catch (...) {
        // Without a preferences store English stays current and nothing is stored.
        return nullptr;
    }
}

} // namespace

QCoro::Task<void> initI18n() {
    auto initialising = initI18n(catalogAssetPath, sharedPreferences());
    co_await initialising;
}

QCoro::Task<bool> setLang(QString code) {
    auto setting = setLang(std::move(code), sharedPreferences());
    const bool stored = co_await setting;
    co_return stored;
}

} // namespace keywell

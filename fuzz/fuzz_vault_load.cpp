// Vault load of any stored value: never throws or crashes; a readable value round-trips through
// the stored form, and an unreadable one is kept, byte for byte, under its own key.
#include "store/vault.h"
#include "support/memory_secure_box.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace keywell;
    const QString stored =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ScopedInstance<test::MemorySecureBox> box;
    box->values.insert(Vault::storageKey, stored);

    Vault vault;
    QCoro::waitFor(vault.load()); // load reports failures through its state, never by throwing
    switch (vault.loadState()) {
    case VaultLoadState::Loaded: {
        // The hand-written stored form is exactly the JSON library's compact dump.
        auto array = nlohmann::ordered_json::array();
        for (const OtpAccount& account : vault.accounts())
            array.push_back(account.toJson());
        const QString encoded = Vault::encode(vault.accounts());
        if (encoded != QString::fromStdString(array.dump()))
            __builtin_trap();
        if (Vault::decode(encoded) != vault.accounts())
            __builtin_trap();
        break;
    }
    case VaultLoadState::Unreadable:
        if (box->values.value(vault.unreadableKey()) != stored)
            __builtin_trap();
        break;
    case VaultLoadState::StoreUnavailable:
        __builtin_trap(); // the in-memory box never fails a read
    }
    return 0;
}

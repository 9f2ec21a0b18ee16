// Registry documents come from the web service and from the stored copy.
#include "family/core/registry_document.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray document(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const keywell::OlvaRegistryReading reading = keywell::readOlvaRegistry(document);
    if (reading.apps) {
        // Whatever is applied has at least two apps, this app among them, each in a known
        // section, and says nothing about a refusal.
        bool listsThisApp = false;
        for (const keywell::OlvaApp& app : *reading.apps) {
            listsThisApp = listsThisApp || app.id == QLatin1String("authenticator");
            if (keywell::olvaBySection({app}).size() != 1)
                __builtin_trap();
            (void)keywell::olvaAppSummary(app).dump();
        }
        if (reading.apps->size() < 2 || !listsThisApp || !reading.refusal.isEmpty())
            __builtin_trap();
    } else if (reading.refusal.isEmpty()) {
        __builtin_trap();
    }
    return 0;
}

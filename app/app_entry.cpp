// The exported entry point the host resolves by name.
#include "app_entry.h"

#include "auth_app.h"
#include "main.h"
#include "platform/app_paths.h"
#include "single_instance.h"

#include <QApplication>
#include <QStyleFactory>
#include <QWidget>

extern "C" Q_DECL_EXPORT int keywell_app_run(const KeywellHostContext* context) {
    if (context == nullptr || context->abiVersion != KEYWELL_APP_ABI_VERSION ||
        context->content == nullptr || qApp == nullptr)
        return KeywellAppFailed;

    auto* instance = new keywell::SingleInstance(keywell::dataFolder(), qApp);
    if (!instance->acquire()) {
        delete instance;
        return KeywellAppAlreadyRunning;
    }

    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    auto* content = static_cast<QWidget*>(context->content);
    const auto ready = [context] {
        context->firstFrameReady(context->host);
    };
    keywell::main(content, ready)
        .then(
            [instance](keywell::AuthApp* root) {
                QObject::connect(instance, &keywell::SingleInstance::activationRequested, root,
                                 &keywell::AuthApp::activate);
                QObject::connect(root, &keywell::AuthApp::quitRequested, qApp,
                                 &QCoreApplication::quit, Qt::QueuedConnection);
            },
            [](const std::exception&) {
                // Nothing was shown; end the run rather than leave a hidden window behind.
                QCoreApplication::exit(1);
            });
    return KeywellAppStarted;
}

// The exported entry point the host resolves by name.
#include "app_entry.h"

#include "auth_app.h"
#include "link/olva_hookup.h"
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

    QStringList arguments;
    for (int i = 0; i < context->argc; ++i)
        arguments << QString::fromUtf8(context->argv[i]);
    // A family link started this copy ("keywell olvaauthenticator://open/..."): a copy that
    // already runs gets it, else this one queues it at start-up.
    QString link;
    for (const QString& argument : arguments) {
        if (!keywell::parseOlvaLink(argument).isEmpty()) {
            link = argument;
            break;
        }
    }

    auto* instance = new keywell::SingleInstance(keywell::dataFolder(), qApp);
    if (!instance->acquire(link)) {
        delete instance;
        return KeywellAppAlreadyRunning;
    }
    QObject::connect(
        instance, &keywell::SingleInstance::linkReceived, qApp,
        [](const QString& text) { keywell::handleOlvaLink(keywell::parseOlvaLink(text)); });

    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    auto* content = static_cast<QWidget*>(context->content);
    const auto ready = [context] {
        context->firstFrameReady(context->host);
    };
    keywell::main(content, ready, arguments)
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

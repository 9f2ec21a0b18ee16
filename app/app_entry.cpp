// The exported entry point the host resolves by name.
#include "app_entry.h"

#include "app_icon.h"
#include "auth_app.h"
#include "family/core/hookup.h"
#include "main.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "single_instance.h"
#include "ui/first_paint.h"
#include "ui/window_memory.h"

#include <QApplication>
#include <QPointer>
#include <QStyleFactory>
#include <QWidget>
#include <memory>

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
    // Later starts are served once the first frame is drawn (below); one meanwhile waits.
    if (!instance->acquireFolder(link)) {
        delete instance;
        return KeywellAppAlreadyRunning;
    }
    QObject::connect(
        instance, &keywell::SingleInstance::linkReceived, qApp,
        [](const QString& text) { keywell::handleOlvaLink(keywell::parseOlvaLink(text)); });

    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    auto* content = static_cast<QWidget*>(context->content);
    // The window opens where it was left, fitted to the screens there are now.
    auto* memory =
        new keywell::ui::WindowMemory(content->window(), keywell::Preferences::instance());
    memory->restore();
    // Right after the first frame (whatever it shows, the lock screen or a word about a slow
    // credential store): the socket for later starts, and the app's own icon in title bar, task
    // bar and switcher, drawn at eight sizes. Neither holds the frame back.
    keywell::ui::afterFirstPaint(content, 1000, [instance] {
        instance->listen();
        QApplication::setWindowIcon(keywell::appIcon());
    });
    const auto ready = [context] {
        context->firstFrameReady(context->host);
    };
    // A start that fails before this function returns is reported through its result: the
    // host's event loop does not run yet, so asking it to end would be lost and leave a hidden
    // window running. A later failure ends the running loop. Either way nothing was shown.
    const auto returned = std::make_shared<bool>(false);
    const auto failedAtOnce = std::make_shared<bool>(false);
    keywell::main(content, ready, arguments)
        .then(
            [instance](keywell::AuthApp* root) {
                QObject::connect(instance, &keywell::SingleInstance::activationRequested, root,
                                 &keywell::AuthApp::activate);
                // Quitting closes the window first, so that what runs on closing (installing a
                // downloaded update) runs for a quit too.
                QObject::connect(
                    root, &keywell::AuthApp::quitRequested, qApp,
                    [window = QPointer<QWidget>(root->window())] {
                        if (window)
                            window->close();
                        QCoreApplication::quit();
                    },
                    Qt::QueuedConnection);
            },
            [returned, failedAtOnce](const std::exception&) {
                if (*returned)
                    QCoreApplication::exit(1);
                else
                    *failedAtOnce = true;
            });
    *returned = true;
    return *failedAtOnce ? KeywellAppFailed : KeywellAppStarted;
}

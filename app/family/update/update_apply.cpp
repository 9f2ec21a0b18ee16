#include "family/update/update_apply.h"

#include "family/update/apply_script.h"
#include "family/update/process_control.h"
#include "family/update/update_folder.h"
#include "platform/durable_file.h"
#include "platform/preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>

namespace keywell {

namespace {

// Runs the apply, without a restart, when the app ends: when its window is asked to close, or
// when the application quits without that close reaching the window (a session that ends or a
// SIGTERM while the window is hidden in the tray). Either way the app may end.
class ExitListener final : public QObject {
public:
    // A child of the window, so that it goes with it.
    ExitListener(QObject* window, QString package, qint64 build)
        : QObject(window), _window(window), _package(std::move(package)), _build(build) {
        window->installEventFilter(this);
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &ExitListener::apply);
    }
    ~ExitListener() override {
        if (_window)
            _window->removeEventFilter(this);
    }

    // An apply has started (with a restart, or from here): a second one would race the first
    // over the same work folder.
    void disarm() { _applied = true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _window && event->type() == QEvent::Close)
            apply();
        return false;
    }

private:
    void apply() {
        if (_applied)
            return;
        _applied = true;
        _applyWindows(_package, _build, false);
    }

    QPointer<QObject> _window;
    QString _package;
    qint64 _build;
    bool _applied = false;
};

QPointer<ExitListener>& exitListener() {
    static QPointer<ExitListener> listener;
    return listener;
}

// Called from the listener itself too: it goes later, never under its own feet.
void disposeExitListener() {
    if (ExitListener* listener = exitListener().data()) {
        exitListener() = nullptr;
        listener->disarm();
        listener->deleteLater();
    }
}

bool writeScript(const QString& path, const QByteArray& bytes) {
    return bool(replaceFileDurably(path, bytes, ownerOnlyFile | QFileDevice::ExeOwner));
}

} // namespace

QString olvaApplyScriptName() {
#ifdef Q_OS_WIN
    return QStringLiteral("authenticator_apply.ps1");
#else
    return QStringLiteral("authenticator_apply.sh");
#endif
}

bool _applyWindows(const QString& package, qint64 build, bool restart) {
    OlvaProcessControl& process = olvaProcessControl();
    const QString program = QFileInfo(process.programPath()).absoluteFilePath();
    if (!olvaInstallFolderWritable(program))
        return false;
    const QString install = QFileInfo(program).absolutePath();
    const QDir folder = QFileInfo(package).absoluteDir();
    const QString script = folder.filePath(olvaApplyScriptName());
    // Unpacked beside the install, on its file system, so that the new tree is swapped in by
    // renames rather than copied over the running one.
    const QString work = olvaUpdateStagingFolder(install);
#ifdef Q_OS_WIN
    const QString text =
        olvaApplyScript(QDir::toNativeSeparators(install), QDir::toNativeSeparators(program),
                        process.processId(), restart, QDir::toNativeSeparators(work),
                        QDir::toNativeSeparators(QFileInfo(package).absoluteFilePath()));
    const QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
    const QString runner = QStringLiteral("powershell.exe");
    const QStringList arguments = {
        QStringLiteral("-NoProfile"),    QStringLiteral("-ExecutionPolicy"),
        QStringLiteral("Bypass"),        QStringLiteral("-WindowStyle"),
        QStringLiteral("Hidden"),        QStringLiteral("-File"),
        QDir::toNativeSeparators(script)};
#else
    const QString text = olvaApplyShellScript(install, program, process.processId(), restart, work,
                                              QFileInfo(package).absoluteFilePath());
    const QByteArray bytes = text.toUtf8();
    const QString runner = QStringLiteral("/bin/sh");
    const QStringList arguments = {script};
#endif
    if (!writeScript(script, bytes))
        return false;
    Preferences::instance().setInteger(QStringLiteral("olva.update.tried"), build);
    if (!process.startDetached(runner, arguments))
        return false;
    disposeExitListener();
    if (restart)
        process.quit();
    return true;
}

void _installOnExit(QObject* window, const QString& package, qint64 build) {
    disposeExitListener();
    if (window != nullptr)
        exitListener() = new ExitListener(window, package, build);
}

} // namespace keywell

/*
 * Implements the file picker with the system's QFileDialog. Each of save, open and chooseFolder
 * builds a heap dialog on the host window, sets its mode and hands it to ask. ask turns the
 * dialog's finished signal into an awaited optional path and remembers the chosen file's folder,
 * which startFolder then offers as the starting point of the next dialog in this run. save writes
 * the bytes only after a path comes back, through the durable writer.
 */
#include "screens/file_picker.h"

#include "platform/durable_file.h"
#include "ui/completion.h"
#include "ui/host_window.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

namespace keywell {

namespace {

// A function-local static, so the folder lasts for the whole run and starts empty. Only ask sets
// it, and only when the user accepts a choice.
QString& lastFolder() {
    static QString folder;
    return folder;
}

// Shows the dialog and completes with the chosen file, or none.
QCoro::Task<std::optional<QString>> ask(QFileDialog* dialog) {
    ui::Completion<std::optional<QString>> chosen;
    // The dialog is the connection's context object, so the connection ends with it. `mutable`
    // lets the lambda call complete on its captured copy of chosen.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, chosen](int result) mutable {
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty()) {
            lastFolder() = QFileInfo(files.first()).absolutePath();
            chosen.complete(files.first());
        } else
            chosen.complete(std::nullopt);
        // deleteLater rather than delete, because the dialog is still emitting finished while this
        // runs.
        dialog->deleteLater();
    });
    // Resumes the awaiting coroutine with none when the dialog is destroyed without finishing, for
    // example when its parent window goes away.
    QObject::connect(dialog, &QObject::destroyed,
                     [chosen]() mutable { chosen.complete(std::nullopt); });
    // open() shows the dialog without a nested event loop, unlike exec(). The coroutine waits on
    // chosen instead.
    dialog->open();
    co_return co_await chosen;
}

// The folder of the last file chosen in this run (a restore usually follows a save), else the
// documents folder where there is one, else home.
QString startFolder() {
    // The remembered folder is used only while it still exists. A folder deleted since then falls
    // through to documents, then home.
    if (!lastFolder().isEmpty() && QDir(lastFolder()).exists())
        return lastFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // writableLocation returns an empty string where the platform has no documents folder.
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

} // namespace

std::unique_ptr<FilePicker> FilePicker::makeDefault() {
    return std::make_unique<DialogFilePicker>();
}

// True only when replaceFileDurably reports success.
bool writeFileAtomically(const QString& path, const QByteArray& bytes) {
    return bool(replaceFileDurably(path, bytes));
}

QCoro::Task<FilePicker::SaveResult>
DialogFilePicker::save(QWidget* context, QString title, QString suggestedName, QByteArray bytes) {
    // Joining the suggested name to the start folder preselects both, for example the documents
    // folder with "export.json" already filled in.
    auto* dialog = new QFileDialog(ui::hostWindow(context), title,
                                   QDir(startFolder()).filePath(suggestedName));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setWindowModality(Qt::WindowModal);
    auto asking = ask(dialog);
    const std::optional<QString> path = co_await asking;
    // A cancel writes nothing and carries an empty path.
    if (!path)
        co_return SaveResult{SaveOutcome::Cancelled, {}};
    // A failed write still reports the chosen path, together with Failed.
    co_return SaveResult{
        writeFileAtomically(*path, bytes) ? SaveOutcome::Saved : SaveOutcome::Failed, *path};
}

QCoro::Task<std::optional<QString>> DialogFilePicker::open(QWidget* context, QString title,
                                                           QStringList patterns) {
    auto* dialog = new QFileDialog(ui::hostWindow(context), title, startFolder());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // The patterns are joined by spaces into one Qt name filter, so {"*.json", "*.txt"} becomes
    // "*.json *.txt". An empty list leaves every file selectable.
    if (!patterns.isEmpty())
        dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
    dialog->setWindowModality(Qt::WindowModal);
    auto asking = ask(dialog);
    co_return co_await asking;
}

QCoro::Task<std::optional<QString>> DialogFilePicker::chooseFolder(QWidget* context,
                                                                   QString title) {
    auto* dialog = new QFileDialog(ui::hostWindow(context), title, startFolder());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    // Hides files, so only folders can be picked.
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setWindowModality(Qt::WindowModal);
    auto asking = ask(dialog);
    co_return co_await asking;
}

} // namespace keywell

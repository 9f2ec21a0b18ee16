#pragma once

#include "platform/shared_instance.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QWidget;

namespace keywell {

// The save and open dialogs, behind an interface so tests can answer them. The shared picker
// shows the system's file dialogs.
class FilePicker : public SharedInstance<FilePicker> {
public:
    enum class SaveOutcome { Saved, Cancelled, Failed };
    // What a save came to, and where the file went when it was saved (so it can be read back).
    struct SaveResult {
        SaveOutcome outcome = SaveOutcome::Cancelled;
        QString path;
    };

    virtual ~FilePicker() = default;

    // Asks where to save, with `suggestedName` proposed, and writes `bytes` there.
    virtual QCoro::Task<SaveResult> save(QWidget* context, QString title, QString suggestedName,
                                         QByteArray bytes) = 0;
    // Asks for one existing file (of the name patterns, any file when empty); none when cancelled.
    virtual QCoro::Task<std::optional<QString>> open(QWidget* context, QString title,
                                                     QStringList patterns) = 0;
    // Asks for one existing folder; none when cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseFolder(QWidget* context, QString title) = 0;

    // The shared picker made on first use: the system's dialogs.
    static std::unique_ptr<FilePicker> makeDefault();
};

// The system's dialogs (QFileDialog), shown window-modal and awaited without a nested event loop.
class DialogFilePicker final : public FilePicker {
public:
    QCoro::Task<SaveResult> save(QWidget* context, QString title, QString suggestedName,
                                 QByteArray bytes) override;
    QCoro::Task<std::optional<QString>> open(QWidget* context, QString title,
                                             QStringList patterns) override;
    QCoro::Task<std::optional<QString>> chooseFolder(QWidget* context, QString title) override;
};

// Writes the whole of `bytes` to `path` or nothing, through the durable writer (owner-only).
bool writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace keywell

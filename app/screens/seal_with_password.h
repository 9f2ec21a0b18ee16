#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace keywell {

// The steps before a file locked with a new password is made (a backup, an automatic backup's
// first one, an encrypted export): asks for the password (twice, at least 8 characters), then
// shows "Encrypting…" while `seal` runs with it, and takes that message down when `seal` ends,
// also when it throws (the exception passes on to the caller). Gives the password `seal` ran
// with, or none when the dialog was cancelled or `context` went away before sealing began.
// `title` replaces the password dialog's title.
using SealStep = std::function<QCoro::Task<void>(QString password)>;
QCoro::Task<std::optional<QString>> sealWithNewPassword(QWidget* context, SealStep seal,
                                                        QString title = {});

} // namespace keywell

#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace keywell {

// Asks for a backup's password. Choosing one for a new backup asks twice and wants at least 8
// characters; opening a backup takes what was typed. None when cancelled. `title` replaces the
// dialog's title (another app's export file asks for its own password).
// A check, when given, runs on OK with the typed password: a text it gives is shown in the
// dialog's error line and the dialog stays open to try again; none closes it with the password.
using PasswordCheck = std::function<QCoro::Task<std::optional<QString>>(QString password)>;
QCoro::Task<std::optional<QString>> askPassword(QWidget* context, bool choosing,
                                                PasswordCheck check = {}, QString title = {});

} // namespace keywell

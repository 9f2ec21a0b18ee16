#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace keywell {

// Asks for a backup's password. Choosing one for a new backup asks twice and wants at least 8
// characters; opening a backup takes what was typed, unchecked. None when cancelled.
QCoro::Task<std::optional<QString>> askPassword(QWidget* context, bool choosing);

} // namespace keywell

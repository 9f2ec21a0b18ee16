#pragma once

#include "store/auto_backup.h"

#include <QString>

namespace keywell {

// Why an automatic backup was not made, in the user's language.
QString autoBackupFailureText(AutoBackupFailure failure);

} // namespace keywell

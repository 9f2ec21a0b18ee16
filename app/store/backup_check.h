#pragma once

#include "engine/otp_account.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace keywell {

enum class BackupCheck {
    Matches,    // the file on disk opens with the password into exactly the accounts meant
    Unreadable, // it cannot be read or opened (gone, truncated, damaged)
    Differs,    // it opens, but into other accounts than meant
};

// Reads a backup just written back from disk and opens it as a restore would, so a backup is
// never reported saved when restoring it would not give back every account exactly. Costs one
// more key derivation.
QCoro::Task<BackupCheck> checkBackupFile(QString path, QString password,
                                         QList<OtpAccount> expected);

} // namespace keywell

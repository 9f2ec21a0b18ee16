/*
 * Maps each automatic-backup failure kind to a translated sentence. NotMade, and any value the
 * switch does not list, falls through to the general sentence after it.
 */
#include "screens/auto_backup_texts.h"

#include "i18n/i18n.h"

namespace keywell {

QString autoBackupFailureText(AutoBackupFailure failure) {
    switch (failure) {
    case AutoBackupFailure::FolderUnwritable:
        return t(QStringLiteral("The automatic backup could not be saved: its folder is missing, "
                                "full or cannot be written."));
    case AutoBackupFailure::NotReadBack:
        return t(QStringLiteral("The automatic backup did not read back correctly and was "
                                "removed."));
    case AutoBackupFailure::PasswordMissing:
        return t(QStringLiteral("The automatic backup's password is no longer kept here: turn "
                                "automatic backups off and on again in Settings."));
    // Breaks instead of returning, so this case shares the general fallback below.
    case AutoBackupFailure::NotMade:
        break;
    }
    return t(QStringLiteral("The automatic backup could not be made."));
}

} // namespace keywell

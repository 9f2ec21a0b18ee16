#pragma once

#include "engine/otp_account.h"
#include "transfer/import_format.h"

#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

namespace keywell::transfer {

// What a file turned out to be.
struct DetectedFormat {
    ImportFormat format;
    bool encrypted = false; // a password is needed to read it
};

// Why a file gave no accounts. Every failure imports nothing.
enum class ImportError {
    None,
    PasswordNeeded, // encrypted, and no password was given
    WrongPassword,  // the password does not open it
    NotRecognised,  // no format this app reads
    Damaged,        // the format was recognised, but the file is broken or cut short
    Unsupported,    // a variant of the format this app cannot read (`detail` says which)
};

struct ImportResult {
    ImportError error = ImportError::None;
    std::optional<ImportFormat> format; // as found (or forced), also on most failures
    bool encrypted = false;
    // The accounts, in file order, each with a fresh id, a usable secret and digits and period
    // this app honours. Duplicates within the file are kept: the vault counts them.
    std::vector<OtpAccount> accounts;
    // Entries left out: kinds this app does not compute (mOTP, Yandex ...), or an unusable
    // secret, digit count or period.
    int skipped = 0;
    // In English, for the command line: what exactly is wrong or was left out. Never holds a
    // secret.
    QString detail;
};

// Files larger than this are refused unread (as NotRecognised): no export comes near it.
constexpr qsizetype kMaxImportBytes = qsizetype(64) << 20;

// The format of a file from its content alone; none when it is no format this app reads.
std::optional<DetectedFormat> detectFormat(QByteArrayView bytes);

// Reads an export file: its format found from its content, or `forced`. A password is needed
// only for an encrypted file (detectFormat tells); a password given for a plain file is ignored.
// Slow for encrypted files (their key derivation: up to a second), so the app runs it off the
// UI thread. Never throws.
ImportResult readImport(QByteArrayView bytes, const std::optional<QString>& password = {},
                        std::optional<ImportFormat> forced = {});

// The message for a failed import, in English, for the translation lookup: "Wrong password" and
// the like; for Damaged the app's title follows it ("... is not an export from" + " Aegis").
// "" for ImportError::None.
QString importErrorText(ImportError error);

} // namespace keywell::transfer

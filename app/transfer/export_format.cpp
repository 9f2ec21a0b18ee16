/*
 * Maps each export format to its command-line name and back, tells which formats write secrets in
 * the clear, and hands a format to its writer. exportFormatFromName tries each enumerator's name
 * from exportFormatName, so the two can never disagree.
 */
#include "transfer/export_file.h"

namespace keywell::transfer {

QString exportFormatName(ExportFormat format) {
    switch (format) {
    case ExportFormat::AegisEncrypted:
        return QStringLiteral("aegis");
    case ExportFormat::AegisPlain:
        return QStringLiteral("aegis-plain");
    case ExportFormat::OtpauthList:
        return QStringLiteral("otpauth");
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

std::optional<ExportFormat> exportFormatFromName(const QString& name) {
    for (const ExportFormat format :
         {ExportFormat::AegisEncrypted, ExportFormat::AegisPlain, ExportFormat::OtpauthList}) {
        // Case is ignored, so "AEGIS" gives AegisEncrypted, but the name is not trimmed, so "
        // aegis" matches nothing.
        if (name.compare(exportFormatName(format), Qt::CaseInsensitive) == 0)
            return format;
    }
    return std::nullopt;
}

bool exportIsPlain(ExportFormat format) {
    // Only the password-sealed vault counts as not plain.
    return format != ExportFormat::AegisEncrypted;
}

QByteArray writeExport(ExportFormat format, const std::vector<OtpAccount>& accounts,
                       const QString& password) {
    switch (format) {
    case ExportFormat::AegisEncrypted:
        return writeAegisVault(accounts, password);
    case ExportFormat::AegisPlain:
        return writeAegisPlain(accounts);
    case ExportFormat::OtpauthList:
        return writeOtpauthList(accounts);
    }
    return {};
}

} // namespace keywell::transfer

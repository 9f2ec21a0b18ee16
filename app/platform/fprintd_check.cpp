/*
 * Settles a verification once: only a final status of "verify-match" counts as a match, and any
 * later settle changes nothing.
 */
#include "platform/fprintd_check.h"

namespace keywell {

void FprintdCheck::status(const QString& result, bool done) {
    if (done)
        settle(result == QStringLiteral("verify-match"));
}

void FprintdCheck::settle(bool matched) {
    if (_settled)
        return;
    _settled = true;
    _matched = matched;
    emit finished(matched);
}

} // namespace keywell

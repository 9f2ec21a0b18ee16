#pragma once

#include "engine/otp_account.h"

#include <QColor>
#include <QString>
#include <QStringList>

namespace keywell {

// Text shown when an account's code cannot be computed.
inline const QString codePlaceholder = QStringLiteral("------");
// Text shown instead of a hidden code.
inline const QString hiddenCode = QStringLiteral(u"\u2022\u2022\u2022 \u2022\u2022\u2022");

// A 6-character code as "123 456", an 8-character one as "1234 5678", anything else unchanged.
QString groupCode(const QString& code);

// The account's colour: one of five, picked by the sum of the UTF-16 units of its title.
QColor accountColor(const OtpAccount& account);

// The cache key of the account's code at a time: id "|" moving factor ("-" when there is none,
// for a period of 0 or below).
QString slotKey(const OtpAccount& account, qint64 now);

// Seconds left in the current time step, from period down to 1 (a period below 1 counts as 1).
qint64 secondsLeft(const OtpAccount& account, qint64 now);

// True when every word of the query occurs in "issuer label", ignoring case.
bool matchesQuery(const OtpAccount& account, const QString& query);

// The first user-perceived character of the title, upper-cased; "?" for an empty title.
QString badgeLetter(const QString& title);

} // namespace keywell

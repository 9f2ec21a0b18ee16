#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace keywell::host {

// The longest argument taken, in UTF-16 units (the system's own command-line limit).
inline constexpr qsizetype maxArgumentUnits = 32767;

// The program's arguments, program name skipped, each in UTF-8. An argument longer than
// maxArgumentUnits or holding an unpaired surrogate cannot be converted faithfully and becomes
// the empty text, so the app never receives a silently altered argument.
QList<QByteArray> utf8Arguments(const QStringList& arguments);

} // namespace keywell::host

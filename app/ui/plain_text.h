#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace keywell::ui {

// Text from outside (a file, a link, the service, the registry, the user) is shown as it is,
// never read as markup: a QLabel left to guess would draw "<img src=file:///…>" or "<font>" in
// an account's name. Every label of the app is made here or sets its text format itself.

// A label that shows its text literally.
QLabel* plainLabel(const QString& text = QString(), QWidget* parent = nullptr);

// A tool tip (always read as rich text or guessed by Qt) that shows the text literally.
QString plainToolTip(const QString& text);

// The text for a button, action or check box that shows it literally: a '&' is not taken as
// the mark of a keyboard mnemonic.
QString literalButtonText(const QString& text);

} // namespace keywell::ui

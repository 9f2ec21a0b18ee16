#pragma once

class QLineEdit;

namespace keywell::ui {

// A field that holds a secret (a setup key, a pasted setup link) shows dots, with an eye at its
// end ("<field's key>-reveal") that shows the text and hides it again. The text itself, its
// pasting and typing are unchanged.
void makeSecretField(QLineEdit* field);

} // namespace keywell::ui

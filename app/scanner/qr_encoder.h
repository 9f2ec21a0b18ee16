#pragma once

#include <QImage>
#include <QString>

namespace keywell {

// A QR code of a text for the screen: black modules on white, `moduleSide` pixels each, with the
// 4-module quiet zone that readers need around it. Medium error correction, so a phone reads it
// off a screen at a slant. The text travels in byte mode as its UTF-8 bytes (setup links are
// ASCII: no character-set marker is added). A null image when the text does not fit in a QR code.
QImage qrCodeImage(const QString& text, int moduleSide);

} // namespace keywell

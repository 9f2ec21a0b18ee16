#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace keywell::service {

// An SVG image of text as a QR code (error correction M, 4-module quiet zone), drawn by
// libqrencode; none when the text does not fit in a QR code.
std::optional<QByteArray> qrSvg(const QString& text);

} // namespace keywell::service

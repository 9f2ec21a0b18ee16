#pragma once

#include <QString>
#include <optional>

namespace keywell::service {

// The file under root that a request path names (already percent-decoded, relative to the
// "/static/" prefix), or none when it is missing, not a regular file, or lies outside root
// (through "..", an absolute path or a link that leads out).
std::optional<QString> resolveStaticFile(const QString& root, const QString& relativePath);

} // namespace keywell::service

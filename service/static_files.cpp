#include "service/static_files.h"

#include <QDir>
#include <QFileInfo>

namespace keywell::service {

std::optional<QString> resolveStaticFile(const QString& root, const QString& relativePath) {
    if (root.isEmpty() || relativePath.isEmpty() || relativePath.contains(QChar(0)))
        return std::nullopt;
    const QString base = QFileInfo(root).canonicalFilePath();
    if (base.isEmpty())
        return std::nullopt;
    // Canonical paths resolve "..", "." and links, so the containment check sees the real place.
    const QFileInfo file(base + QLatin1Char('/') + relativePath);
    const QString real = file.canonicalFilePath();
    if (real.isEmpty() || !real.startsWith(base + QLatin1Char('/')))
        return std::nullopt;
    if (!QFileInfo(real).isFile())
        return std::nullopt;
    return real;
}

} // namespace keywell::service

#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QUrl>

namespace keywell {

// Pictures of placements come from outside, so each one is held to limits: only over https
// (plain http only from this machine), within a time limit, at most 4 MiB and 4096 x 4096
// pixels, decoded off the UI thread. Decoded pictures stay in a small in-memory cache. A picture
// that breaks any rule, or fails, is a null image: the placement shows nothing for it.
class OlvaPictures {
public:
    static constexpr qint64 maxBytes = 4 * 1024 * 1024;
    static constexpr int maxSide = 4096;
    static constexpr int timeoutMs = 15'000;

    static QCoro::Task<QImage> load(QString address);

    // https anywhere; http only to a loopback host.
    static bool allowed(const QUrl& url);
    // Decodes with the size limits (runs on any thread).
    static QImage decode(const QByteArray& bytes);
    // Empties the cache (tests).
    static void clearCache();
};

} // namespace keywell

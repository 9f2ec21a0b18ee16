#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>
#include <memory>

namespace keywell {

class OlvaPictureBudget;

// Pictures of placements come from outside, so each one is held to limits: only over https
// (plain http only from this machine), in a raster format (PNG, JPEG, GIF, BMP, WebP; never
// SVG, whose drawing has no bound), within a time limit, at most 4 MiB and 4096 pixels a side,
// decoded off the UI thread within a time limit, taking at most half the budget once decoded
// (32 MiB: 4096 x 2048 pixels). All pictures share one network manager, at
// most four are fetched at a time (the rest wait their turn, and a turn whose picture is no
// longer wanted is passed on unused), and what they take once decoded, under way and kept for
// display, stays within one budget. A picture that breaks any rule, or fails, is nullptr: the
// placement shows nothing for it.
class OlvaPictures {
public:
    static constexpr qint64 maxBytes = 4 * 1024 * 1024;
    static constexpr int maxSide = 4096;
    static constexpr int timeoutMs = 15'000;
    static constexpr int maxDownloads = 4;
    static constexpr qint64 budgetBytes = 64 * 1024 * 1024;
    static constexpr int decodeTimeoutMs = 10'000;

    using Picture = std::shared_ptr<const QImage>;

    // The picture at address, scaled down to fit within bound (device pixels; an empty bound
    // keeps its own size). Its bytes count against the budget until the last copy goes. When a
    // requester is given and is gone by the time the picture's turn comes, nothing is fetched.
    static QCoro::Task<Picture> load(QString address, QSize bound = {},
                                     QPointer<QObject> requester = {});

    // https anywhere; http only to a loopback host.
    static bool allowed(const QUrl& url);
    // The raster format the bytes are written in, from their first bytes ("png", "jpeg", "gif",
    // "bmp", "webp"); empty for anything else.
    static QByteArray rasterFormat(const QByteArray& bytes);
    // Decodes with the size limits, scaled down to fit within bound (runs on any thread).
    static QImage decode(const QByteArray& bytes, QSize bound = {});

    static OlvaPictureBudget& budget();
    // Downloads running now, and the most that ran at once since the last resetForTests.
    static int downloadsRunning();
    static int mostDownloads();
    // Empties the cache and forgets the highest counts (tests).
    static void resetForTests();
};

} // namespace keywell

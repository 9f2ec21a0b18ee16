/*
 * Tests olvaDownload against loopback servers. A 300,000-byte package signed with the development
 * key is served by RawHttpServer or TrickleHttpServer, and each result is checked for its error
 * text, failure kind and the files left in the update folder. A package is kept, as
 * <app>-<build>.zip, only after its size, hash and signature match the offer. Each refusal, local
 * write failure, time-out or cancel shown here leaves the folder empty. Calls for the same package
 * share one transfer, a verified file already on disk is reused, and older packages of the same
 * app are removed.
 */
#include "family/release_fixture.h"
#include "family/update/download.h"
#include "platform/durable_file.h"
#include "support/await.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <climits>
#include <gtest/gtest.h>

namespace keywell {
namespace {

using test::await;
using test::readFile;
using test::writeFile;

class OlvaDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The offers are signed with the development seed, so this process must trust its key for
        // the checks to pass.
        test::trustDevReleaseKey();
        folder = dir.filePath("olva_updates");
        QDir().mkpath(folder);
        // Builds a fixed byte pattern with values 0 to 250: i = 1 gives 7, and i = 36 gives 252
        // mod 251 = 1.
        for (int i = 0; i < 300'000; ++i)
            body.append(char(i * 7 % 251));
        const QString source = writeSource(body);
        // Served with a correct Content-Length. The offer's size and hash come from the same bytes
        // written to source.zip.
        server.serve("/p/authenticator-491543.zip", body);
        offer = test::signedOffer(source, 491543, server.url("/p/authenticator-491543.zip"), seed);
    }
    QString writeSource(const QByteArray& bytes) {
        const QString path = dir.filePath("source.zip");
        writeFile(path, bytes);
        return path;
    }
    OlvaDownloadResult download(const OlvaPackageOffer& o, OlvaTransferLimits limits = {}) {
        // Passes no progress callback, and uses the default limits unless a case gives its own.
        return await(olvaDownload(o, "authenticator", folder, {}, limits));
    }
    // Lists only regular files, sorted by name, so any partial file left behind would show up.
    QStringList files() const { return QDir(folder).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir dir;
    QString folder;
    QByteArray body;
    QByteArray seed = test::devReleaseSeed();
    test::RawHttpServer server;
    OlvaPackageOffer offer;
};

// Progress only rises and ends at exactly 1.0, and the stored file is named after the app and the
// offer's build.
TEST_F(OlvaDownloadTest, StoresAVerifiedPackageAndReportsProgress) {
    QList<double> fractions;
    const OlvaDownloadResult result =
        await(olvaDownload(offer, "authenticator", folder, [&](double f) { fractions.append(f); }));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.file, folder + "/authenticator-491543.zip");
    EXPECT_EQ(readFile(result.file), body);
    EXPECT_EQ(files(), QStringList{"authenticator-491543.zip"});
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_DOUBLE_EQ(fractions.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
}

TEST_F(OlvaDownloadTest, APackageThatDoesNotMatchItsOfferIsNeverKept) {
    QByteArray flipped = body;
    // Changing one bit keeps the size, so only the package check can catch it.
    flipped[1000] = char(flipped[1000] ^ 1);
    server.serve("/p/flipped/authenticator-491543.zip", flipped);
    OlvaPackageOffer flippedOffer = offer;
    flippedOffer.url = server.url("/p/flipped/authenticator-491543.zip");

    const QString source = dir.filePath("source.zip");
    // Signed over build 491544 while the offer states 491543.
    OlvaPackageOffer otherBuild = test::signedOffer(source, 491543, offer.url, seed, 491544);
    OlvaPackageOffer otherKey =
        test::signedOffer(source, 491543, offer.url, crypto::ed25519Generate().seed);
    OlvaPackageOffer shorter = offer;
    // A stated size one short is exceeded while reading, while a stated size one too many leaves
    // the transfer incomplete.
    shorter.size = body.size() - 1;
    OlvaPackageOffer longer = offer;
    longer.size = body.size() + 1;
    OlvaPackageOffer missing = offer;
    missing.url = server.url("/p/none/authenticator-491543.zip");
    OlvaPackageOffer elsewhere = offer;
    // A plain http address off the loopback is refused before any request is made.
    elsewhere.url = "http://192.0.2.1/authenticator-491543.zip";
    server.serveRaw("/p/unsized/authenticator-491543.zip",
                    "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body);
    // A redirect may not lead where the package address itself could not.
    server.serveRaw("/p/moved/authenticator-491543.zip",
                    "HTTP/1.1 302 Found\r\nLocation: http://192.0.2.1/authenticator-491543.zip\r\n"
                    "Content-Length: 0\r\nConnection: close\r\n\r\n");
    OlvaPackageOffer moved = offer;
    moved.url = server.url("/p/moved/authenticator-491543.zip");
    OlvaPackageOffer unsized = offer;
    // A size of 0 states no size, and this reply carries no Content-Length either; the cap of 1000
    // bytes in its case is what stops it.
    unsized.size = 0;
    unsized.url = server.url("/p/unsized/authenticator-491543.zip");

    const struct {
        const char* name;
        OlvaPackageOffer offer;
        OlvaTransferLimits limits;
        const char* error;
    } cases[] = {
        {"a flipped byte", flippedOffer, {}, "package check failed"},
        {"signed for another build", otherBuild, {}, "package check failed"},
        {"signed by another key", otherKey, {}, "package check failed"},
        {"body longer than the stated size", shorter, {}, "body longer than stated"},
        {"body shorter than the stated size", longer, {}, "incomplete download"},
        {"no such package", missing, {}, "HTTP 404"},
        {"plain http to another machine", elsewhere, {}, "package address refused"},
        {"redirected to plain http on another machine", moved, {}, "redirect refused"},
        {"no size anywhere, over the cap",
         unsized,
         {30'000, 60'000, 1000},
         "body longer than stated"},
    };
    // Each refusal leaves nothing in the folder, not even a partial file.
    for (const auto& c : cases) {
        const OlvaDownloadResult result = download(c.offer, c.limits);
        EXPECT_EQ(result.error, QLatin1String(c.error)) << c.name;
        EXPECT_TRUE(files().isEmpty()) << c.name << ": " << files().join(' ').toStdString();
    }
    EXPECT_TRUE(download(unsized).ok()); // without the cap the same package is fine
}

// The package reaches the disk before it is handed on: a flush or a rename that fails is a
// local failure and leaves no file behind.
TEST_F(OlvaDownloadTest, APackageThatCannotReachTheDiskIsALocalFailure) {
    for (const DurableStep failing : {DurableStep::Sync, DurableStep::Rename}) {
        int calls = 0;
        // The hook fails only the chosen step, with ENOSPC. The call count shows that step is hit
        // once per download; every other step gets 0 and goes on.
        setDurableFaultHookForTests([&](DurableStep step, const QString&) {
            if (step != failing)
                return 0;
            ++calls;
            return ENOSPC;
        });
        const OlvaDownloadResult result = download(offer);
        // Cleared at once, so the final download at the end runs without faults.
        setDurableFaultHookForTests({});
        EXPECT_EQ(calls, 1) << int(failing);
        EXPECT_EQ(result.failure, OlvaDownloadFailure::Local) << result.error.toStdString();
        EXPECT_TRUE(files().isEmpty()) << files().join(' ').toStdString();
    }
    EXPECT_TRUE(download(offer).ok());
}

TEST_F(OlvaDownloadTest, StopsWhenTheServerIsSilentOrStalls) {
    // Silent: the connection is held open and nothing is sent. Stalls: the head promises 1000
    // bytes, 10 arrive, then nothing more.
    server.serveRaw("/silent/authenticator-1.zip", {}, true);
    server.serveRaw("/stalls/authenticator-1.zip",
                    "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + body.left(10), true);
    for (const char* path : {"/silent/authenticator-1.zip", "/stalls/authenticator-1.zip"}) {
        OlvaPackageOffer stuck = offer;
        stuck.url = server.url(path);
        // Limits of 300 ms, ahead of the 1 GiB byte cap. Both paths end as time-out with nothing
        // kept.
        const OlvaDownloadResult result = download(stuck, {300, 300, qint64(1) << 30});
        EXPECT_EQ(result.error, "time-out") << path;
        EXPECT_TRUE(files().isEmpty()) << path;
    }
}

TEST_F(OlvaDownloadTest, AServerThatTricklesBytesIsStoppedAtTheWholeTransferLimit) {
    // A byte every 50 ms never trips the stall limit; the whole limit ends it.
    test::TrickleHttpServer trickle(body, 1, 50);
    OlvaPackageOffer slow = offer;
    slow.url = trickle.url("/authenticator-491543.zip");
    QElapsedTimer timer;
    timer.start();
    // The fourth field limits the whole transfer to 1000 ms; at one byte every 50 ms, only about
    // 20 bytes arrive by then.
    const OlvaDownloadResult result = download(slow, {300, 300, qint64(1) << 30, 1000});
    EXPECT_EQ(result.error, "time-out");
    EXPECT_EQ(result.failure, OlvaDownloadFailure::Network);
    EXPECT_GE(timer.elapsed(), 900); // a timer may fire a little early
    // The upper bound shows the transfer did not run on to the end, which would take 300,000 × 50
    // ms.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(files().isEmpty()) << files().join(' ').toStdString();
}

// The whole limit is the stated size at 64 KiB/s with a 10 minute floor. For example, 30 MiB needs
// 480 s, so the floor applies; 100 MiB is 104,857,600 / 65,536 = 1,600 s; and 2^50 bytes is
// clamped to INT_MAX ms.
TEST(OlvaTransferLimits, EveryTransferHasAWholeLimitScaledToItsStatedSize) {
    const struct {
        qint64 size;
        int ms;
    } cases[] = {
        {0, 600'000},               // not stated: 10 minutes
        {30 << 20, 600'000},        // a usual package: 10 minutes
        {100 << 20, 1'600'000},     // 100 MiB at 64 KiB/s
        {qint64(1) << 50, INT_MAX}, // held to what a timer takes
    };
    for (const auto& c : cases)
        EXPECT_EQ(olvaWholeTransferMs(c.size), c.ms) << c.size;
    // The default pause limit is 30 seconds.
    EXPECT_EQ(OlvaTransferLimits().pauseMs, 30'000);
}

TEST_F(OlvaDownloadTest, ASecondCallForTheSamePackageJoinsTheRunningTransfer) {
    // Sends 30,000 bytes every 20 ms, so the 300,000-byte body takes ten ticks, about 200 ms. That
    // is long enough for the second call to arrive while the first is still running.
    test::TrickleHttpServer trickle(body, 30'000, 20);
    OlvaPackageOffer shared = offer;
    shared.url = trickle.url("/authenticator-491543.zip");
    auto first = olvaDownload(shared, "authenticator", folder);
    QList<double> heard;
    // The joining call's own progress callback still hears the shared transfer, all the way to
    // 1.0.
    auto second = olvaDownload(shared, "authenticator", folder, [&](double f) { heard.append(f); });
    const OlvaDownloadResult one = await(std::move(first));
    const OlvaDownloadResult two = await(std::move(second));
    ASSERT_TRUE(one.ok()) << one.error.toStdString();
    ASSERT_TRUE(two.ok()) << two.error.toStdString();
    EXPECT_EQ(one.file, two.file);
    EXPECT_EQ(readFile(one.file), body);
    // A single request served both calls.
    EXPECT_EQ(trickle.requests(), 1);
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_DOUBLE_EQ(heard.last(), 1.0);
    EXPECT_EQ(files(), QStringList{"authenticator-491543.zip"});
}

TEST_F(OlvaDownloadTest, ACancelledCallStopsWaitingAndTheLastOneStopsTheTransfer) {
    test::TrickleHttpServer stuck(body, 1000, 10, 5000); // stalls for good after 5,000 bytes
    OlvaPackageOffer shared = offer;
    shared.url = stuck.url("/authenticator-491543.zip");
    OlvaDownloadCancel background, interactive;
    auto first = olvaDownload(shared, "authenticator", folder, {}, {}, background);
    auto second = olvaDownload(shared, "authenticator", folder, {}, {}, interactive);
    // Waits until the partial file exists, so both calls are attached to a running transfer before
    // either is cancelled.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFile::exists(folder + "/authenticator-491543.zip.part"); }));
    // Cancelling one caller ends only that caller's wait.
    interactive.cancel();
    EXPECT_EQ(await(std::move(second)).failure, OlvaDownloadFailure::Cancelled);
    // The other caller still waits, and the transfer goes on.
    QTest::qWait(50);
    EXPECT_EQ(stuck.dropped(), 0);
    EXPECT_TRUE(QFile::exists(folder + "/authenticator-491543.zip.part"));
    background.cancel();
    EXPECT_EQ(await(std::move(first)).failure, OlvaDownloadFailure::Cancelled);
    // Once the last caller cancels, the transfer stops, the server sees the connection closed and
    // the partial file is removed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stuck.dropped() == 1; }));
    EXPECT_TRUE(files().isEmpty()) << files().join(' ').toStdString();
    EXPECT_EQ(stuck.requests(), 1);
}

// Leaves an older package of this app and its log, two scripts and another app's package in the
// folder.
TEST_F(OlvaDownloadTest, ReusesAVerifiedPackageAndCleansOlderOnes) {
    writeFile(folder + "/authenticator-491000.zip", "old");
    writeFile(folder + "/authenticator-491000.zip.log", "log");
    writeFile(folder + "/authenticator_apply.sh", "script");
    writeFile(folder + "/authenticator-keep.ps1", "script");
    writeFile(folder + "/sibling-491000.zip", "other app");
    ASSERT_TRUE(download(offer).ok());
    // The older package and its log are gone, while the scripts and the other app's file stay.
    EXPECT_EQ(files(), (QStringList{"authenticator-491543.zip", "authenticator-keep.ps1",
                                    "authenticator_apply.sh", "sibling-491000.zip"}));
    EXPECT_EQ(server.requests("/p/authenticator-491543.zip"), 1);

    const struct {
        const char* name;
        QByteArray onDisk; // empty: as downloaded
        qint64 offeredSize;
        int requests; // after the call
    } cases[] = {
        {"same size, verified", {}, body.size(), 1},
        {"size not stated, verified", {}, 0, 1},
        {"another size", body + "x", body.size(), 2},
        {"same size, altered", QByteArray(body).replace(0, 1, "Q"), body.size(), 3},
    };
    // Cases run in order against the file left by the one before. A verified file is reused
    // whether its size matches the offer or no size is stated. A file of another size, or one of
    // the right size but altered, is fetched again, adding one request each time.
    for (const auto& c : cases) {
        // An empty onDisk keeps the file as the last download left it.
        if (!c.onDisk.isEmpty())
            writeFile(folder + "/authenticator-491543.zip", c.onDisk);
        OlvaPackageOffer o = offer;
        o.size = c.offeredSize;
        const OlvaDownloadResult result = download(o);
        ASSERT_TRUE(result.ok()) << c.name;
        // Whatever was on disk, the result holds the served body.
        EXPECT_EQ(readFile(result.file), body) << c.name;
        EXPECT_EQ(server.requests("/p/authenticator-491543.zip"), c.requests) << c.name;
    }
}

} // namespace
} // namespace keywell

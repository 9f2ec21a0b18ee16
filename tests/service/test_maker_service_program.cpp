// The maker-service program itself: its command line, its address check and its state file.
#include "crypto/base64.h"
#include "crypto/ed25519.h"
#include "platform/maker_web_service.h"
#include "support/await.h"

#include <QCoroProcess>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace keywell {
namespace {

using namespace std::chrono_literals;
using test::await;

// A running maker-service; its address is read from the line it prints when it listens.
class Program {
public:
    explicit Program(const QStringList& arguments) {
        _process.start(QStringLiteral(MAKER_SERVICE_PROGRAM), arguments);
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!_output.contains('\n') && std::chrono::steady_clock::now() < deadline &&
               _process.state() != QProcess::NotRunning) {
            _process.waitForReadyRead(200);
            _output += _process.readAllStandardOutput();
        }
        const auto match = QRegularExpression("listening on (\\S+)").match(_output);
        if (match.hasMatch())
            url = match.captured(1);
    }
    ~Program() {
        _process.kill();
        _process.waitForFinished(5000);
    }

    QString url;

private:
    QProcess _process;
    QString _output;
};

QString tokenFrom(const WebPostResult& made) {
    return made.reply ? QString::fromStdString(made.reply->value("token", std::string()))
                      : QString();
}

TEST(MakerServiceProgram, RefusesAddressesOtherMachinesCanReachUnlessTold) {
    for (const QStringList& arguments :
         {QStringList{"--listen", "0.0.0.0:0"}, QStringList{"--listen", "nonsense"},
          QStringList{"--listen", "127.0.0.1:99999"}}) {
        QProcess process;
        process.start(QStringLiteral(MAKER_SERVICE_PROGRAM), arguments);
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitCode(), 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(process.readAllStandardError().startsWith("maker-service: "));
    }
}

TEST(MakerServiceProgram, KeepsItsStateAcrossARestart) {
    QTemporaryDir dir;
    const QStringList arguments{"--listen", "127.0.0.1:0", "--data",
                                dir.path(), "--state",     dir.filePath("state.json")};
    QString token;
    {
        Program first(arguments);
        ASSERT_FALSE(first.url.isEmpty());
        token = tokenFrom(await(
            MakerWebService::post(first.url + "/demo/api/pairing", {{"username", "alice"}}, 10s)));
        ASSERT_FALSE(token.isEmpty());
        const auto page = await(MakerWebService::get(first.url + "/demo/pair.html", 10s));
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->body.contains("pair-form"));
        EXPECT_FALSE(page->header("Date").isEmpty());
    } // killed, as a crash would end it
    Program second(arguments);
    ASSERT_FALSE(second.url.isEmpty());
    // The token made before the restart still pairs.
    const crypto::Ed25519KeyPair keys = crypto::ed25519Generate();
    const WebPostResult reply = await(MakerWebService::post(
        second.url + "/api/v1/authn/pair",
        {{"token", token.toStdString()},
         {"name", "Phone"},
         {"public_key", crypto::base64Encode(keys.publicKey).toStdString()},
         {"sig", crypto::base64Encode(crypto::ed25519Sign(keys.seed, "pair|" + token.toUtf8()))
                     .toStdString()}},
        10s));
    ASSERT_TRUE(reply.reply);
    EXPECT_EQ(reply.reply->value("_status", 0), 200);
    EXPECT_EQ(reply.reply->value("username", std::string()), "alice");
}

TEST(MakerServiceProgram, RefusesADamagedStateFileInsteadOfOverwritingIt) {
    QTemporaryDir dir;
    QFile state(dir.filePath("state.json"));
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write("not json");
    state.close();
    QProcess process;
    process.start(QStringLiteral(MAKER_SERVICE_PROGRAM),
                  {"--listen", "127.0.0.1:0", "--state", state.fileName()});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 2);
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    EXPECT_EQ(state.readAll(), "not json");
}

} // namespace
} // namespace keywell

/*
 * Tests `registry-check`, which reads a services document from a file or from standard input ("-")
 * and prints one JSON line per app. checkFromStdin runs the program through QProcess so a document
 * can be piped in, while runCli covers the file cases. The tests check the key order and web
 * address of the printed entries, and show that refused documents exit with 1 and a single error
 * line.
 */
#include "platform/maker_web_service.h"
#include "run_cli.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace keywell {

namespace {

using test::runCli;

// keywell-cli registry-check - with the document on standard input.
test::ProgramResult checkFromStdin(const QByteArray& document) {
    QProcess process;
    // The document is written in full and the write channel is closed, so the program sees the end
    // of input. If it has not finished within 60 s, the result is returned unfilled.
    process.start(QStringLiteral(KEYWELL_CLI_PATH),
                  {QStringLiteral("registry-check"), QStringLiteral("-")});
    process.write(document);
    process.closeWriteChannel();
    test::ProgramResult result;
    if (!process.waitForFinished(60'000))
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace

TEST(RegistryCheckCommand, PrintsTheListTheAppWouldApplyFromTheServicesDocument) {
    const auto result = runCli({QStringLiteral("registry-check"),
                                QStringLiteral(KEYWELL_SOURCE_DIR "/service/data/olva-apps.json")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QStringList lines = result.outLines();
    ASSERT_EQ(lines.size(), 21);
    const auto first = nlohmann::ordered_json::parse(lines.first().toStdString());
    std::vector<std::string> keys;
    for (const auto& [key, value] : first.items())
        keys.push_back(key);
    // The keys must come in exactly this order, not just be present.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "emoji", "scheme", "package", "web",
                                              "about", "section", "webUrl"}));
    // webUrl is built from MakerWebService::baseUrl() plus "/static/notes/".
    EXPECT_EQ(first["webUrl"], (MakerWebService::baseUrl() + "/static/notes/").toStdString());
    EXPECT_TRUE(lines.last().contains(R"("id":"authenticator")"));
}

TEST(RegistryCheckCommand, TellsWhyADocumentWouldBeRefused) {
    const struct {
        QByteArray document;
        int exitCode;
        const char* said; // on standard error, or the last output line
    } cases[] = {
        {R"({"apps":[{"id":"a"},{"id":"b"}]})", 0, R"("id":"authenticator")"},
        {R"({"apps":[{"id":"a"}]})", 1, "1 app(s); a registry needs at least two"},
        {R"({"apps":[{"id":"a"},{"id":"b","about_t":["x"]}]})", 1,
         R"(app 2: "about_t" is not an object)"},
        {"", 1, "not JSON"},
    };
    for (const auto& c : cases) {
        const auto result = checkFromStdin(c.document);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.document.toStdString();
        const QString said = c.exitCode == 0 ? result.outLines().last() : result.err;
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.said))) << said.toStdString();
        if (c.exitCode != 0) {
            EXPECT_TRUE(result.out.isEmpty());
            // A refusal is written as exactly one line ending in a newline, not as JSON.
            EXPECT_EQ(result.err.count(u'\n'), 1); // one line, not JSON
        }
    }
    // No argument is a usage error (exit 2), while a file that does not exist fails with 1.
    EXPECT_EQ(runCli({QStringLiteral("registry-check")}).exitCode, 2);
    EXPECT_EQ(runCli({QStringLiteral("registry-check"), QStringLiteral("/no/such/file")}).exitCode,
              1);
}

} // namespace keywell

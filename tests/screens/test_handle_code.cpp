#include "../engine/wire_writer.h"
#include "../store/approvals_scripted_service.h"
#include "engine/google_migration.h"
#include "screen_fixture.h"
#include "screens/handle_code.h"

using namespace keywell;
using namespace keywell::test;

namespace {

QByteArray migrationAccount(const QByteArray& secret, const QString& name, const QString& issuer) {
    return bytesField(1, secret) + textField(2, name) + textField(3, issuer) + varintField(4, 1) +
           varintField(5, 1) + varintField(6, 2);
}

// A migration link with three accounts.
QString migrationLink() {
    QByteArray data;
    data += bytesField(
        1, migrationAccount(QByteArray(10, 'a'), QStringLiteral("ann"), QStringLiteral("Acme")));
    data += bytesField(
        1, migrationAccount(QByteArray(10, 'b'), QStringLiteral("bob"), QStringLiteral("Bank")));
    data += bytesField(
        1, migrationAccount(QByteArray(10, 'c'), QStringLiteral("cy"), QStringLiteral("Shop")));
    data += varintField(2, 1) + varintField(3, 1) + varintField(4, 0) + varintField(5, 9);
    return QStringLiteral("otpauth-migration://offline?data=") +
           QString::fromLatin1(data.toBase64().toPercentEncoding());
}

class HandleCodeTest : public ScreenFixture {
protected:
    void SetUp() override {
        loadServices();
        show();
    }
    bool handle(const QString& text) { return await(handleCode(home, services, text)); }
};

} // namespace

TEST_F(HandleCodeTest, SetupLinkIsAddedOnceThenReportedAsPresent) {
    const QString link = QStringLiteral(
        "otpauth://totp/Example:alice@google.com?secret=JBSWY3DPEHPK3PXP&issuer=Example");
    EXPECT_TRUE(handle(link));
    EXPECT_EQ(message(), "Added: Example");
    ASSERT_EQ(services.vault->accounts().size(), 1);
    EXPECT_EQ(services.vault->accounts()[0].label, "alice@google.com");

    EXPECT_FALSE(handle(link));
    EXPECT_EQ(message(), "This account is already here.");
    EXPECT_EQ(services.vault->accounts().size(), 1);
}

TEST_F(HandleCodeTest, MigrationCountsImportedAndPresent) {
    const std::vector<OtpAccount> parsed = parseGoogleMigration(migrationLink());
    ASSERT_EQ(parsed.size(), 3u);
    ASSERT_TRUE(await(services.vault->add(parsed[1])));

    EXPECT_TRUE(handle(migrationLink()));
    EXPECT_EQ(message(), "Imported 2 · already here 1");
    EXPECT_EQ(services.vault->accounts().size(), 3);

    // All present now: nothing imported, and the result says so.
    EXPECT_FALSE(handle(migrationLink()));
    EXPECT_EQ(message(), "Imported 0 · already here 3");
}

TEST_F(HandleCodeTest, AllNewMigrationShowsOnlyTheImportedCount) {
    EXPECT_TRUE(handle(migrationLink()));
    EXPECT_EQ(message(), "Imported 3");
}

TEST_F(HandleCodeTest, UnrecognisedTextsAreNotSignInCodes) {
    for (const QString& text : {QStringLiteral("hello"),
                                // A setup link whose secret is too short is no setup link.
                                QStringLiteral("otpauth://totp/x?secret=JBSWY3DP"),
                                // Plain http to another machine is refused as a pairing server.
                                QStringLiteral("http://example.com/authn/pair?t=abc")}) {
        EXPECT_FALSE(handle(text)) << text.toStdString();
        EXPECT_EQ(message(), "This QR code is not a sign-in code.") << text.toStdString();
    }
    EXPECT_TRUE(services.vault->accounts().isEmpty());
}

TEST_F(HandleCodeTest, SetupLinksNoServiceUsesSayWhyTheyAreRefused) {
    EXPECT_FALSE(handle(QStringLiteral("otpauth://totp/x?secret=JBSWY3DPEHPK3PXP&digits=12")));
    EXPECT_EQ(message(), "Codes of this length are not supported: 5 to 10 digits are.");
    EXPECT_FALSE(handle(QStringLiteral("otpauth://totp/x?secret=JBSWY3DPEHPK3PXP&period=0")));
    EXPECT_EQ(message(), "This code's time step is not supported: 1 to 3600 seconds are.");
    EXPECT_TRUE(services.vault->accounts().isEmpty());
    // Seven digits and a Steam link are taken as they are.
    EXPECT_TRUE(handle(QStringLiteral("otpauth://totp/x?secret=JBSWY3DPEHPK3PXP&digits=7")));
    EXPECT_TRUE(handle(QStringLiteral("otpauth://steam/Steam:y?secret=JBSWY3DPEHPK3PXQ")));
    ASSERT_EQ(services.vault->accounts().size(), 2);
    EXPECT_EQ(services.vault->accounts()[0].digits, 7);
    EXPECT_EQ(services.vault->accounts()[1].type, QStringLiteral("steam"));
}

TEST_F(HandleCodeTest, FailedPairingShowsTheServiceError) {
    // Nothing listens on port 1 of this machine: the pairing fails with the service's text.
    EXPECT_FALSE(handle(QStringLiteral("http://127.0.0.1:1/authn/pair?t=token")));
    EXPECT_FALSE(message().isEmpty());
    EXPECT_NE(message(), "This QR code is not a sign-in code.");
    EXPECT_TRUE(services.approvals->pairings().isEmpty());
}

// A save that fails is reported and keeps nothing in memory, so a retry adds for real instead of
// saying "already here" about an account that would be gone at the next start.
TEST_F(HandleCodeTest, FailedSaveKeepsNothingSoARetryAdds) {
    struct Case {
        const char* name;
        QString text;
        QString failed;
        QString retried;
    };
    const Case cases[] = {
        {"setup link", "otpauth://totp/A:b?secret=JBSWY3DPEHPK3PXP",
         "The account could not be saved. Try again.", "Added: A"},
        {"migration", migrationLink(), "The accounts could not be saved. Try again.", "Imported 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        await(services.vault->wipe());
        box->failWrites = true;
        EXPECT_FALSE(handle(c.text));
        EXPECT_EQ(message(), c.failed);
        EXPECT_TRUE(services.vault->accounts().isEmpty());
        box->failWrites = false;
        EXPECT_TRUE(handle(c.text));
        EXPECT_EQ(message(), c.retried);
    }
}

// A pairing the service accepted but this device could not store is the pairing's failure, told
// in the approvals service's words, not an account that could not be saved.
TEST_F(HandleCodeTest, PairingThatCannotBeStoredShowsThePairingText) {
    ScriptedAuthnService service;
    service.answers.insert("pair", {200, R"({"ok":true,"device":"d1","username":"ann"})"});
    box->failWrites = true;
    EXPECT_FALSE(handle(service.url() + "/authn/pair?t=token"));
    EXPECT_EQ(message(), "Could not pair this computer.");
    EXPECT_TRUE(services.approvals->pairings().isEmpty());
}

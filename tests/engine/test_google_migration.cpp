/*
 * Checks parseGoogleMigration and decodeMigrationBase64. The parser reads an otpauth-migration
 * link whose data parameter is Base64 of a protocol-buffer payload with one nested message per
 * account; decodeMigrationBase64 is its lenient Base64 reader. The payloads are built by hand with
 * the wire_writer helpers, so tests can add repeated fields, wrong wire types, groups and cut-off
 * data. The tests show how numeric values map to algorithm, digits and type, and how an "Issuer:"
 * prefix in the name is split off. They also show which accounts are skipped and which faults
 * reject the whole link.
 */
#include "engine/base32.h"
#include "engine/google_migration.h"
#include "wire_writer.h"

#include <QList>
#include <QStringList>
#include <gtest/gtest.h>

namespace keywell {

namespace {

using namespace keywell::test;

const QByteArray kSecretBytes("Hello!\xde\xad\xbe\xef");
const QString kSecret = QStringLiteral("JBFHX9CSUMMI2IFV");

// Field numbers: 1 secret, 2 name, 3 issuer (left out when empty), 4 algorithm, 5 digits, 6 type.
// As the results show, algorithm 2 and 3 give SHA256 and SHA512, digits 1 and 2 give 6 and 8, and
// type 1 and 2 give hotp and totp.
QByteArray account(const QByteArray& secret, const QString& name, const QString& issuer,
                   int algorithm = 1, int digits = 1, int type = 2) {
    QByteArray inner = bytesField(1, secret) + textField(2, name);
    if (!issuer.isEmpty())
        inner += textField(3, issuer);
    return inner + varintField(4, algorithm) + varintField(5, digits) + varintField(6, type);
}

// Each account becomes a length-delimited field 1 of the outer message; fields 2 to 5 follow the
// accounts.
QByteArray payload(const QList<QByteArray>& accounts) {
    QByteArray out;
    for (const QByteArray& a : accounts)
        out += bytesField(1, a);
    // Version, batch size, batch index and batch id: ignored.
    return out + varintField(2, 1) + varintField(3, 1) + varintField(4, 0) + varintField(5, 77);
}

// toBase64 gives the standard padded form, and toPercentEncoding escapes "+", "/" and "=", as a
// URL query would carry them.
QString link(const QByteArray& data) {
    return QStringLiteral("otpauth-migration://offline?data=") +
           QString::fromLatin1(data.toBase64().toPercentEncoding());
}

} // namespace

TEST(GoogleMigration, ReadsAccountsInPayloadOrder) {
    // The second account adds field 7, which comes out as counter 5. The third wraps its name and
    // issuer in spaces around accented letters, which must come out trimmed but otherwise
    // unchanged.
    const QByteArray data = payload({
        account(kSecretBytes, QStringLiteral("Acme:ann@x.org"), QString(), 2, 2),
        account(QByteArray(20, 'k'), QStringLiteral("bob"), QStringLiteral("Bank"), 3, 1, 1) +
            varintField(7, 5),
        account(kSecretBytes, QStringLiteral("  \u00e9v\u00e8 "), QStringLiteral(" Caf\u00e9 "), 4),
    });
    const auto accounts = parseGoogleMigration(link(data));
    ASSERT_EQ(accounts.size(), 3u);
    EXPECT_EQ(accounts[0].issuer, QStringLiteral("Acme"));
    EXPECT_EQ(accounts[0].label, QStringLiteral("ann@x.org"));
    EXPECT_EQ(accounts[0].secret, kSecret);
    EXPECT_EQ(accounts[0].algorithm, QStringLiteral("SHA256"));
    EXPECT_EQ(accounts[0].digits, 8);
    EXPECT_EQ(accounts[0].type, QStringLiteral("totp"));

    EXPECT_EQ(accounts[1].issuer, QStringLiteral("Bank"));
    EXPECT_EQ(accounts[1].label, QStringLiteral("bob"));
    EXPECT_EQ(accounts[1].secret, base32Encode(QByteArray(20, 'k')));
    EXPECT_EQ(accounts[1].algorithm, QStringLiteral("SHA512"));
    EXPECT_EQ(accounts[1].digits, 6);
    EXPECT_EQ(accounts[1].type, QStringLiteral("hotp"));
    EXPECT_EQ(accounts[1].counter, 5);

    EXPECT_EQ(accounts[2].issuer, QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(accounts[2].label, QStringLiteral("\u00e9v\u00e8"));
    EXPECT_EQ(accounts[2].algorithm, QStringLiteral("SHA1")); // value 4 is not a known hash

    // Every account gets period 30, because the payload carries none, and a non-empty id.
    for (const OtpAccount& a : accounts) {
        EXPECT_EQ(a.period, 30);
        EXPECT_FALSE(a.id.isEmpty());
    }
    // The first and third accounts share a secret yet get different ids, so the id does not come
    // from the secret alone.
    EXPECT_NE(accounts[0].id, accounts[2].id);
}

TEST(GoogleMigration, NameSplitting) {
    // The issuer field is "Acme" in all three. A prefix is removed only when it matches the issuer
    // exactly: "acme:" differs in case and "Other:" differs outright, so both names stay whole and
    // the issuer field is kept.
    const auto accounts = parseGoogleMigration(link(payload({
        account(kSecretBytes, QStringLiteral("Acme:ann"), QStringLiteral("Acme")),
        account(kSecretBytes, QStringLiteral("acme:ann"), QStringLiteral("Acme")), // case differs
        account(kSecretBytes, QStringLiteral("Other:ann"), QStringLiteral("Acme")),
    })));
    ASSERT_EQ(accounts.size(), 3u);
    EXPECT_EQ(accounts[0].label, QStringLiteral("ann"));
    EXPECT_EQ(accounts[1].label, QStringLiteral("acme:ann"));
    EXPECT_EQ(accounts[2].issuer, QStringLiteral("Acme"));
    EXPECT_EQ(accounts[2].label, QStringLiteral("Other:ann"));
}

TEST(GoogleMigration, LenientBase64Forms) {
    // A secret whose Base64 holds "+" and "/" at any alignment; the name length is tried until
    // the whole payload also needs "=" padding.
    const QByteArray secret = QByteArray::fromHex("fbefbeffffff00fbefbeffffff00fbefbeffffff");
    QByteArray data;
    QString base64;
    // Names of 1, 2 and 3 characters change the payload length by one byte each, covering every
    // remainder modulo 3. The loop stops at the first length whose Base64 ends in "="; the
    // assertion below fails if none does.
    for (int nameLength = 0; nameLength < 3 && !base64.endsWith(u'='); ++nameLength) {
        data = payload({account(secret, QString(nameLength + 1, u'n'), QString())});
        base64 = QString::fromLatin1(data.toBase64());
    }
    ASSERT_TRUE(base64.contains(u'+') && base64.contains(u'/') && base64.endsWith(u'='));
    QString urlSafe = base64;
    // Swaps in "-" and "_" and drops the padding, giving the URL-safe unpadded form.
    urlSafe.replace(u'+', u'-').replace(u'/', u'_').remove(u'=');
    const QString prefix = QStringLiteral("otpauth-migration://offline?data=");
    // Beyond the escaped link, the parser must also accept raw Base64, the URL-safe form, a twice
    // percent-encoded form, and an upper-case scheme with another host and path. Each must yield
    // the same single account.
    const QStringList forms = {
        link(data),
        prefix + base64,  // "+" left unescaped
        prefix + urlSafe, // URL-safe, no padding
        prefix + QString::fromLatin1(base64.toLatin1().toPercentEncoding().toPercentEncoding()),
        QStringLiteral("OTPAUTH-MIGRATION:x?data=") + base64, // any host and path
    };
    for (const QString& form : forms) {
        const auto accounts = parseGoogleMigration(form);
        ASSERT_EQ(accounts.size(), 1u) << form.toStdString();
        EXPECT_EQ(accounts[0].secret, base32Encode(secret));
    }
}

TEST(GoogleMigration, SkipsAccountsWithoutASecret) {
    // The first account has an empty secret, and the second sends field 1 as a varint, so it has
    // no usable secret. Both are skipped, and only the third account comes through.
    const auto accounts = parseGoogleMigration(link(payload({
        account(QByteArray(), QStringLiteral("empty"), QString()),
        varintField(1, 5) + textField(2, QStringLiteral("wrong wire type")),
        account(kSecretBytes, QStringLiteral("kept"), QString()),
    })));
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].label, QStringLiteral("kept"));
}

TEST(GoogleMigration, LastOccurrenceCountsAndWrongWireTypeGivesTheDefault) {
    // Repeated fields take their last occurrence: the second secret and the name "new" win.
    // Algorithm is first sent as 2 and then as bytes with the wrong wire type, and that last
    // occurrence gives the default SHA1, not SHA256. Digits 2 gives 8.
    const QByteArray inner = bytesField(1, "first-secret") + bytesField(1, kSecretBytes) +
                             varintField(4, 2) + bytesField(4, "x") + varintField(5, 2) +
                             textField(2, QStringLiteral("old")) +
                             textField(2, QStringLiteral("new"));
    const auto accounts = parseGoogleMigration(link(payload({inner})));
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].secret, kSecret);
    EXPECT_EQ(accounts[0].algorithm, QStringLiteral("SHA1"));
    EXPECT_EQ(accounts[0].digits, 8);
    EXPECT_EQ(accounts[0].label, QStringLiteral("new"));
}

TEST(GoogleMigration, CutOrDamagedPayloads) {
    const QByteArray first = account(kSecretBytes, QStringLiteral("one"), QString());
    const QByteArray second = account(kSecretBytes, QStringLiteral("two"), QString());
    const QByteArray third = account(kSecretBytes, QStringLiteral("three"), QString());
    const QByteArray whole = payload({first, second, third});
    // thirdEnds is the total length of the three account fields. Cutting 4 bytes before it leaves
    // the third account incomplete and drops the trailing fields, so only two accounts come
    // through.
    const qsizetype thirdEnds =
        bytesField(1, first).size() + bytesField(1, second).size() + bytesField(1, third).size();
    EXPECT_EQ(parseGoogleMigration(link(whole.left(thirdEnds - 4))).size(), 2u);

    // Damage inside an account: the fields before it still count, a group stops the rest.
    const QByteArray damaged = bytesField(1, kSecretBytes) + textField(2, QStringLiteral("dmg")) +
                               key(9, 3) + varintField(6, 1);
    // The account after the damaged one still parses, so a fault inside one nested message does
    // not end the outer loop.
    const auto accounts = parseGoogleMigration(link(payload({damaged, second})));
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].label, QStringLiteral("dmg"));
    EXPECT_EQ(accounts[0].type, QStringLiteral("totp"));
    EXPECT_EQ(accounts[1].label, QStringLiteral("two"));
}

TEST(GoogleMigration, UnusableTextGivesNoAccounts) {
    const QByteArray good = payload({account(kSecretBytes, QStringLiteral("a"), QString())});
    // The second account's name holds bytes that are not valid UTF-8, and that rejects the whole
    // link, the good first account included.
    const QByteArray badName = payload({account(kSecretBytes, QStringLiteral("a"), QString()),
                                        bytesField(1, kSecretBytes) + bytesField(2, "\xc3\x28")});
    // An issuer byte that is not valid UTF-8 likewise gives an empty result.
    const QByteArray badIssuer = payload({bytesField(3, "\xff") + bytesField(1, QByteArray())});
    // Each text fails at a different step: empty text, no query, data under another key,
    // characters outside Base64, a cut percent escape, one Base64 character (6 bits, less than a
    // byte), the wrong scheme, and a payload with no accounts.
    const QStringList texts = {
        QString(),
        QStringLiteral("otpauth-migration://offline"),
        QStringLiteral("otpauth-migration://offline?other=") + QString::fromLatin1(good.toBase64()),
        QStringLiteral("otpauth-migration://offline?data=not*base64"),
        QStringLiteral("otpauth-migration://offline?data=QUJD%"),
        QStringLiteral("otpauth-migration://offline?data=A"), // a lone character holds no byte
        QStringLiteral("otpauth://offline?data=") + QString::fromLatin1(good.toBase64()),
        link(badName), // one bad name rejects the whole link
        link(badIssuer),
        link(payload({})),
    };
    for (const QString& text : texts)
        EXPECT_TRUE(parseGoogleMigration(text).empty()) << text.toStdString();
    // The good payload parses when linked correctly, so each failure above comes from its own
    // change alone.
    EXPECT_EQ(parseGoogleMigration(link(good)).size(), 1u);
}

TEST(GoogleMigration, LenientBase64DecoderRejectsMisplacedPadding) {
    // Padded and unpadded input are both accepted ("QUI" gives two bytes), and empty text gives
    // empty bytes.
    EXPECT_EQ(decodeMigrationBase64(QStringLiteral("QUJD")), QByteArray("ABC"));
    EXPECT_EQ(decodeMigrationBase64(QStringLiteral("QUI")), QByteArray("AB"));
    EXPECT_EQ(decodeMigrationBase64(QStringLiteral("QQ==")), QByteArray("A"));
    EXPECT_EQ(decodeMigrationBase64(QString()), QByteArray());
    // Data after padding, three padding characters and an inner space each give nullopt.
    EXPECT_EQ(decodeMigrationBase64(QStringLiteral("QQ==QUJD")), std::nullopt);
    EXPECT_EQ(decodeMigrationBase64(QStringLiteral("Q===")), std::nullopt);
    EXPECT_EQ(decodeMigrationBase64(QStringLiteral("QU JD")), std::nullopt);
}

} // namespace keywell

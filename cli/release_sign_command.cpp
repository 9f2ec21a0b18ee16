// keywell-cli release-sign --key KEY.pem --build N --url URL ARCHIVE: the registry's offer map
// for a release package, signed with the maker's release key.
#include "command.h"
#include "crypto/base64.h"
#include "crypto/ed25519.h"
#include "crypto/ed25519_pem.h"
#include "family/core/package_check.h"
#include "family/core/package_offer.h"
#include "output.h"

#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>

namespace keywell::cli {

namespace {

const QString kName = QStringLiteral("release-sign");

// Options may come in any order, and a repeated option keeps its last value; a bare "-" and every
// other argument that does not start with '-' is collected as an archive.
int run(const QStringList& arguments) {
    QString keyPath;
    QString buildText;
    QString url;
    QStringList archives;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        QString* option = nullptr;
        if (argument == QLatin1String("--key"))
            option = &keyPath;
        else if (argument == QLatin1String("--build"))
            option = &buildText;
        else if (argument == QLatin1String("--url"))
            option = &url;
        else if (argument.startsWith(u'-') && argument != QLatin1String("-"))
            return usageError(kName,
                              QStringLiteral("unknown option '%1'").arg(optionName(argument)));
        if (option == nullptr) {
            archives.append(argument);
            continue;
        }
        // The option's value is the next argument, taken by advancing i, even when it starts with
        // '-' ("--url --key" sets url to "--key"); an option left as the last argument is a usage
        // error.
        if (++i == arguments.size())
            return usageError(kName, argument + QStringLiteral(" needs a value"));
        *option = arguments[i];
    }
    // An explicitly empty value, such as --key "", counts as missing.
    if (keyPath.isEmpty() || buildText.isEmpty() || url.isEmpty() || archives.size() != 1)
        return usageError(kName,
                          QStringLiteral("--key, --build, --url and one ARCHIVE are needed"));
    bool isNumber = false;
    const qint64 build = buildText.toLongLong(&isNumber);
    // "12" gives 12, while "0", "-3", "1.5" and "abc" are all refused as usage errors with exit
    // status 2.
    if (!isNumber || build <= 0)
        return usageError(kName, QStringLiteral("--build takes a whole number above 0"));
    // The URL is checked before any file is opened, so a bad URL gives exit status 2 even when the
    // key or the archive could not be read either.
    if (!olvaDownloadAllowed(url) || !olvaPackageName(url))
        return usageError(kName, QStringLiteral("--url must be https (or http to this machine) "
                                                "and end in a plain file name"));

    QFile keyFile(keyPath);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        printError(QStringLiteral("keywell-cli release-sign: cannot read the key file"));
        return kExitFailure;
    }
    // An empty result means the PEM text held no Ed25519 private key that could be read.
    const std::optional<QByteArray> seed = crypto::ed25519SeedFromPem(keyFile.readAll());
    if (!seed) {
        printError(QStringLiteral("keywell-cli release-sign: the key file holds no Ed25519 "
                                  "private key (PKCS#8 PEM)"));
        return kExitFailure;
    }
    const QFileInfo archive(archives.first());
    // The digest is computed first, but both checks must pass, so a directory, a missing file or
    // an unreadable file all give exit status 1.
    const std::optional<QString> sha256 = olvaFileSha256(archive.filePath());
    if (!archive.isFile() || !sha256) {
        printError(QStringLiteral("keywell-cli release-sign: cannot read the archive"));
        return kExitFailure;
    }
    // olvaReleaseMessage takes only the build number and the digest, so zip and size are printed
    // alongside the signature but are not covered by it.
    const QByteArray signature = crypto::ed25519Sign(*seed, olvaReleaseMessage(build, *sha256));
    // ordered_json keeps insertion order, so the map prints its keys as build, zip, size, sha256,
    // sig, as the help text lists them.
    nlohmann::ordered_json offer;
    offer["build"] = build;
    offer["zip"] = url.toStdString();
    // The size in bytes is read from the file system when the offer is built.
    offer["size"] = archive.size();
    offer["sha256"] = sha256->toStdString();
    offer["sig"] = crypto::base64Encode(signature).toStdString();
    printLine(QString::fromStdString(offer.dump()));
    return kExitOk;
}

} // namespace

// The command pairs its name and summary with the help text and run.
Command releaseSignCommand() {
    return Command{
        kName, QStringLiteral("sign a release package and print its offer for the registry"),
        QStringLiteral(
            "Usage: keywell-cli release-sign --key KEY.pem --build N --url URL ARCHIVE\n"
            "\n"
            "Prints the offer map of the package ARCHIVE for the registry's \"windows\" or\n"
            "\"linux\" entry: {\"build\",\"zip\",\"size\",\"sha256\",\"sig\"}, where sig is the\n"
            "Base64 Ed25519 signature of KEY over \"authenticator|\" + N + \"|\" + sha256.\n"
            "\n"
            "Options:\n"
            "  --key KEY.pem  the release private key (Ed25519, PKCS#8 PEM)\n"
            "  --build N      the package's build number\n"
            "  --url URL      where the package will be downloaded from (https)\n"
            "  --help         show this help\n"
            "\n"
            "Exit status: 0 on success; 1 when the key or the archive cannot be read; 2 on a\n"
            "usage error."),
        run};
}

} // namespace keywell::cli

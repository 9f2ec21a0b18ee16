/*
 * Answers the placements request from JSON files in the data folder. It tries the asked language
 * and then "en", and returns the first file that opens, with the service's origin put in place of
 * each "{base}". Missing files or a missing data folder give an empty item list.
 */
#include "service/placement_files.h"

#include "json/bounded_json.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace keywell::service {

namespace {

using Json = nlohmann::ordered_json;

HttpResponse reply(int status, const Json& body) {
    return {
        status, QByteArrayLiteral("application/json"), QByteArray::fromStdString(body.dump()), {}};
}

bool plainName(const QString& name) {
    // Names must be 1 to 40 characters from this set, so "..", "/" and the empty name are refused
    // before either value is joined into a path.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,40}$"));
    return pattern.match(name).hasMatch();
}

} // namespace

HttpResponse placementsReply(const QString& dataDir, const QString& publicUrl,
                             const QUrlQuery& query) {
    const QString app = query.queryItemValue(QStringLiteral("app"), QUrl::FullyDecoded);
    const QString lang = query.queryItemValue(QStringLiteral("lang"), QUrl::FullyDecoded);
    if (!plainName(app) || !plainName(lang))
        return reply(400, Json{{"ok", false}, {"error", "app and lang must be plain names."}});
    if (dataDir.isEmpty())
        return reply(200, Json{{"ok", true}, {"items", Json::array()}});
    const QDir folder(QDir(dataDir).filePath(QStringLiteral("placements/") + app));
    for (const QString& name : {lang, QStringLiteral("en")}) {
        QFile file(folder.filePath(name + QStringLiteral(".json")));
        // A file that cannot be opened moves on to the next name.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // At most 1 MiB (1 << 20 bytes) is read, and a longer file is cut there; "{base}" is
        // replaced before parsing, so the origin lands in the JSON as plain text.
        const QByteArray text = file.read(1 << 20).replace("{base}", publicUrl.toUtf8());
        const auto document =
            parseBoundedOrderedJson(std::string_view(text.constData(), size_t(text.size())));
        // A file that opens but does not parse gives 500 and does not fall back to "en".
        if (!document || !document->is_object())
            return reply(500, Json{{"ok", false}, {"error", "The placements file is not valid."}});
        return reply(200, *document);
    }
    return reply(200, Json{{"ok", true}, {"items", Json::array()}});
}

} // namespace keywell::service

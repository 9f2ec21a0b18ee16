#include "family/core/content_sync.h"

#include "family/core/build_number.h"
#include "family/core/package_transfer.h"
#include "platform/app_paths.h"
#include "platform/durable_file.h"
#include "platform/maker_web_service.h"
#include "platform/preferences.h"

#include "json/bounded_json.h"
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace keywell {

namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

const QString versionsKey = QStringLiteral("olva.content.versions");
constexpr qint64 maxContentBytes = qint64(16) << 20;
constexpr int manifestTimeoutMs = 20'000;
constexpr int fileTimeoutMs = 90'000;

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// The one sync of the run and its result, shared by every caller.
class ContentSync final : public QObject {
    Q_OBJECT
public:
    bool started = false;
    std::optional<int> result;

signals:
    void finished(int count);
};

ContentSync& contentSync() {
    static ContentSync* sync = new ContentSync;
    return *sync;
}

// A JSON number made whole (fraction dropped), held to the range of a whole number; none for
// anything else. A version beyond that range is still a number, never a reason to stop.
std::optional<qint64> wholeNumber(const Json& value) {
    if (!value.is_number())
        return std::nullopt;
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isnan(number))
            return std::nullopt;
        // 2^63 is the first double past the largest whole number.
        if (number >= 9223372036854775808.0)
            return std::numeric_limits<qint64>::max();
        if (number <= -9223372036854775808.0)
            return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(number);
    }
    if (value.is_number_unsigned())
        return static_cast<qint64>(std::min<std::uint64_t>(value.get<std::uint64_t>(),
                                                           std::numeric_limits<qint64>::max()));
    return value.get<qint64>();
}

// Whether the JSON number is above the whole number, compared as numbers: a version with a
// fraction just above the build is newer than the build.
bool numberAbove(const Json& number, qint64 whole) {
    if (number.is_number_unsigned())
        return number.get<std::uint64_t>() > std::uint64_t(std::max<qint64>(whole, 0)) || whole < 0;
    if (number.is_number_integer())
        return number.get<qint64>() > whole;
    const double value = number.get<double>();
    // Beyond the range of whole numbers only the sign counts.
    if (value >= 9223372036854775808.0)
        return true;
    if (value <= -9223372036854775808.0)
        return false;
    const auto truncated = static_cast<qint64>(value);
    return truncated > whole || (truncated == whole && value > double(truncated));
}

QMap<QString, qint64> storedVersions() {
    QMap<QString, qint64> versions;
    const std::optional<QString> text = Preferences::instance().text(versionsKey);
    if (!text)
        return versions;
    const QByteArray bytes = text->toUtf8();
    const auto parsed = parseBoundedJson(std::string_view(bytes.constData(), bytes.size()));
    if (!parsed || !parsed->is_object())
        return versions;
    for (const auto& [name, value] : parsed->items()) {
        if (const auto version = wholeNumber(value))
            versions.insert(QString::fromStdString(name), *version);
    }
    return versions;
}

void storeVersions(const QMap<QString, qint64>& versions) {
    Json object = Json::object();
    for (auto it = versions.begin(); it != versions.end(); ++it)
        object[it.key().toStdString()] = it.value();
    Preferences::instance().setText(versionsKey, QString::fromStdString(object.dump()));
}

// The folder of the file called name under root, or none when a part of the way that exists is
// anything but a plain folder inside root (a link leading out, a file). With create, the missing
// folders are made one level at a time; without, the way is only looked at.
std::optional<QString> containedFolder(const QString& root, const QString& name, bool create) {
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return std::nullopt;
    QString folder = canonicalRoot;
    const QStringList parts = name.split(QLatin1Char('/'));
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        folder += QLatin1Char('/') + parts[i];
        const QFileInfo info(folder);
        if (!info.exists() && !info.isSymLink()) {
            if (!create)
                continue;
            if (!QDir().mkdir(folder))
                return std::nullopt;
        }
        const QFileInfo made(folder);
        if (!made.isDir() || made.canonicalFilePath() != folder)
            return std::nullopt;
    }
    return folder;
}

// The place of the file called name under root, when nothing on the way leads out of root and
// the place is free for a file; create makes the missing folders.
std::optional<QString> containedTarget(const QString& root, const QString& name, bool create) {
    const std::optional<QString> holder = containedFolder(root, name, create);
    if (!holder)
        return std::nullopt;
    const QString target = QDir(*holder).filePath(name.section(QLatin1Char('/'), -1));
    const QFileInfo info(target);
    if (info.isSymLink() || info.isDir())
        return std::nullopt;
    return target;
}

// The body of one content file, held to its stated length; none on any failure. It streams into
// a scratch file of scratchFolder that goes with this call, so nothing under the file's own name
// and no folder for it exist before the body has been checked.
QCoro::Task<std::optional<QByteArray>> fetchFile(QString url, QString scratchFolder, qint64 bytes) {
    QTemporaryFile scratch(QDir(scratchFolder).filePath(QStringLiteral(".download-XXXXXX")));
    if (!scratch.open())
        co_return std::nullopt;
    scratch.close(); // the transfer writes it by name
    OlvaTransferLimits limits;
    limits.startMs = fileTimeoutMs;
    limits.wholeMs = fileTimeoutMs;
    limits.maxBytes = maxContentBytes;
    std::unique_ptr<OlvaPackageTransfer, DeleteLater> transfer(
        new OlvaPackageTransfer(QUrl(url), scratch.fileName(), bytes, limits, {}));
    auto ended = qCoro(transfer.get(), &OlvaPackageTransfer::finished);
    transfer->start();
    const std::optional<QString> error = co_await std::move(ended);
    if (!error || !error->isEmpty() || transfer->received() != bytes)
        co_return std::nullopt;
    QFile file(scratch.fileName());
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    co_return file.readAll();
}

bool strictUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

QCoro::Task<void> runSync() {
    ContentSync& sync = contentSync();
    int count = 0;
    try {
        auto refreshing =
            _refresh(MakerWebService::url(QStringLiteral("/static/app-content/authenticator")),
                     olvaContentFolder());
        count = co_await std::move(refreshing);
    } catch (...) {
        count = 0;
    }
    sync.result = count;
    emit sync.finished(count);
}

} // namespace

void OlvaContentVersion::raise() {
    ++_value;
    emit changed();
}

OlvaContentVersion& olvaContentVersion() {
    static OlvaContentVersion* version = new OlvaContentVersion;
    return *version;
}

QString olvaContentFolder() {
    return QDir(dataFolder()).filePath(QStringLiteral("olva_content"));
}

std::optional<QStringList> olvaContentToFetch(const Json& manifest,
                                              const QMap<QString, qint64>& stored, qint64 build) {
    QStringList names;
    const auto files = manifest.is_object() ? manifest.find("files") : manifest.end();
    if (!manifest.is_object() || files == manifest.end() || !files->is_object())
        return names;
    static const Json zero = 0;
    for (const auto& [key, entry] : files->items()) {
        if (!entry.is_object())
            continue;
        // Missing counts as 0; present but not a number stops the whole sync.
        const auto v = entry.find("v");
        const auto m = entry.find("min_build");
        const Json& version = v != entry.end() ? *v : zero;
        const Json& minBuild = m != entry.end() ? *m : zero;
        if (!version.is_number() || !minBuild.is_number())
            return std::nullopt;
        const QString name = QString::fromStdString(key);
        if (numberAbove(version, build) && numberAbove(version, stored.value(name, 0)) &&
            !numberAbove(minBuild, build))
            names.append(name);
    }
    return names;
}

bool olvaContentNameContained(const QString& name) {
    // A NUL would cut the name short where the system reads it.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)))
        return false;
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (drive.match(name).hasMatch())
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

QCoro::Task<int> refreshOlvaContent() {
    ContentSync& sync = contentSync();
    if (sync.result)
        co_return *sync.result;
    auto ended = qCoro(&sync, &ContentSync::finished);
    if (!sync.started) {
        sync.started = true;
        runSync(); // runs on by itself; its end is announced by finished
    }
    if (sync.result)
        co_return *sync.result;
    const std::optional<int> count = co_await std::move(ended);
    co_return count.value_or(0);
}

QCoro::Task<int> _refresh(QString base, QString folder) {
    const QString manifestUrl =
        base + QStringLiteral("/manifest.json?t=%1").arg(MakerWebService::cacheMinute());
    auto getting = MakerWebService::get(manifestUrl, std::chrono::milliseconds(manifestTimeoutMs));
    const std::optional<WebResponse> response = co_await std::move(getting);
    if (!response || response->status != 200 || !strictUtf8(response->body))
        co_return 0;
    const auto manifest = parseBoundedOrderedJson(
        std::string_view(response->body.constData(), response->body.size()));
    if (!manifest || !manifest->is_object())
        co_return 0;
    QMap<QString, qint64> versions = storedVersions();
    const std::optional<QStringList> names = olvaContentToFetch(*manifest, versions, olvaBuild);
    if (!names || !QDir().mkpath(folder))
        co_return 0;

    int count = 0;
    const Json& files = (*manifest)["files"];
    for (const QString& name : *names) {
        // Containment: only names that stay inside the content folder.
        if (!olvaContentNameContained(name))
            continue;
        const Json& entry = files.at(name.toStdString());
        const auto path = entry.find("path");
        const auto bytes = entry.find("bytes");
        if (bytes == entry.end())
            continue;
        // A length with a fraction matches no body.
        if (bytes->is_number_float() && std::trunc(bytes->get<double>()) != bytes->get<double>())
            continue;
        const std::optional<qint64> length = wholeNumber(*bytes);
        // An empty body is no JSON document: such an entry is not even asked for.
        if (!length || *length < 1 || *length > maxContentBytes)
            continue;
        // A way out of the folder that is already on disk is refused before anything is fetched.
        if (!containedTarget(folder, name, false))
            continue;
        QString pathText;
        if (path != entry.end())
            pathText = path->is_string() ? QString::fromStdString(path->get<std::string>())
                                         : QString::fromStdString(path->dump());
        auto fetching = fetchFile(base + QLatin1Char('/') + pathText, folder, *length);
        const std::optional<QByteArray> body = co_await std::move(fetching);
        if (!body || !strictUtf8(*body) ||
            !parseBoundedJson(std::string_view(body->constData(), body->size()),
                              JsonLimits{128, std::size_t(maxContentBytes), 4'000'000}))
            continue;
        // Only a checked body gets its folders.
        const std::optional<QString> placed = containedTarget(folder, name, true);
        if (!placed)
            continue;
        const QString& target = *placed;
        // A ".part" file of an earlier version's writes is never read: it goes.
        QFile::remove(target + QStringLiteral(".part"));
        // One rename puts the new file in place of the old one: a crash at any moment leaves one
        // of the two, never neither, and a full disk leaves the old one.
        if (!replaceFileDurably(target, *body))
            continue;
        versions[name] = wholeNumber(entry.at("v")).value_or(0);
        storeVersions(versions);
        ++count;
    }
    if (count > 0)
        olvaContentVersion().raise();
    co_return count;
}

} // namespace keywell

#include "content_sync.moc"

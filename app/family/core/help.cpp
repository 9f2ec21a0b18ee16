/*
 * Supplies the help topics the app shows, and searches them. olvaHelpSaved gives the cached
 * topics, or the built-in document when the cache decodes to nothing. olvaHelpRefresh fetches
 * fresh topics and rewrites that cache, so a later olvaHelpSaved returns them. olvaHelpPost sends
 * questions and tickets to the same base URL. olvaHelpShown filters a topic list by a search and
 * puts the selected topic first. The cache, in Preferences, and the base URL override are the only
 * state these calls share.
 */
#include "family/core/help.h"

#include "family/core/help_document.h"
#include "platform/maker_web_service.h"
#include "platform/preferences.h"

#include <QRegularExpression>
#include <chrono>

namespace keywell {

namespace {

// Preferences key of the cached topics: a JSON array written by olvaHelpRefresh and read back by
// olvaHelpSaved.
const QString cacheKey = QStringLiteral("olva.help.topics");
constexpr auto topicsTimeout = std::chrono::seconds(8);
constexpr auto postTimeout = std::chrono::seconds(30);

// Function-local static, so the override exists on first use; an empty string means no override is
// set.
QString& baseUrlOverride() {
    static QString url;
    return url;
}

} // namespace

QString olvaHelpBaseUrl() {
    return baseUrlOverride().isEmpty() ? MakerWebService::baseUrl() : baseUrlOverride();
}

void setOlvaHelpBaseUrl(QString baseUrl) {
    baseUrlOverride() = std::move(baseUrl);
}

QList<OlvaTopic> olvaHelpDecode(const QByteArray& text) {
    return decodeHelpTopics(std::string_view(text.constData(), size_t(text.size())));
}

QCoro::Task<QList<OlvaTopic>> olvaHelpSaved() {
    // A cache that is missing, unreadable or holds no topic object falls through to the built-in
    // document rather than showing an empty list.
    if (const std::optional<QString> cached = Preferences::instance().text(cacheKey)) {
        QList<OlvaTopic> topics = olvaHelpDecode(cached->toUtf8());
        if (!topics.isEmpty())
            co_return topics;
    }
    co_return olvaHelpDecode(QByteArray(olvaBuiltinHelpTopics()));
}

QCoro::Task<std::optional<QList<OlvaTopic>>> olvaHelpRefresh() {
    auto getting = MakerWebService::get(
        olvaHelpBaseUrl() + QStringLiteral("/api/v1/help/app/authenticator"), topicsTimeout);
    // None, a non-200 status, or a body with no topic object all yield none, and the cache is left
    // untouched.
    const std::optional<WebResponse> response = co_await getting;
    if (!response || response->status != 200)
        co_return std::nullopt;
    QList<OlvaTopic> topics = olvaHelpDecode(response->body);
    if (topics.isEmpty())
        co_return std::nullopt;
    // Stores only the decoded topic objects, as a bare array, which olvaHelpDecode accepts just as
    // well as {"topics": [...]}.
    nlohmann::json array = nlohmann::json::array();
    for (const OlvaTopic& topic : topics)
        array.push_back(topic);
    try {
        Preferences::instance().setText(cacheKey, QString::fromStdString(array.dump()));
    } catch (const std::exception&) {
        // A cache that cannot be written only means the next start shows older help.
    }
    co_return topics;
}

QCoro::Task<std::optional<nlohmann::ordered_json>> olvaHelpPost(QString name,
                                                                nlohmann::ordered_json body) {
    auto posting = MakerWebService::post(olvaHelpBaseUrl() + QStringLiteral("/api/v1/help/") + name,
                                         std::move(body), postTimeout);
    // Only the reply member of the post result is passed on; any other detail of a failed post is
    // dropped here.
    const WebPostResult result = co_await posting;
    co_return result.reply;
}

// Gives empty text both for a missing member and for a member of another type, so callers need not
// check types.
QString olvaTopicText(const nlohmann::json& topic, const char* key) {
    if (!topic.is_object())
        return QString();
    const auto found = topic.find(key);
    return found != topic.end() && found->is_string()
               ? QString::fromStdString(found->get<std::string>())
               : QString();
}

QStringList olvaTopicList(const nlohmann::json& topic, const char* key) {
    QStringList list;
    if (!topic.is_object())
        return list;
    const auto found = topic.find(key);
    if (found == topic.end() || !found->is_array())
        return list;
    // Elements that are not strings are skipped, so ["qr", 5] gives just "qr".
    for (const nlohmann::json& element : *found) {
        if (element.is_string())
            list.append(QString::fromStdString(element.get<std::string>()));
    }
    return list;
}

QString olvaHelpText(const OlvaTopic& topic) {
    QStringList parts{olvaTopicText(topic, "title"), olvaTopicText(topic, "summary"),
                      olvaTopicText(topic, "purpose")};
    parts += olvaTopicList(topic, "tags");
    parts += olvaTopicList(topic, "steps");
    // Lower case on both sides makes the search case-insensitive: olvaHelpShown lowers the search
    // the same way.
    return parts.join(QLatin1Char(' ')).toLower();
}

QList<OlvaTopic> olvaHelpShown(const QList<OlvaTopic>& topics, const QString& search,
                               const QString& selected) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Runs of whitespace separate words and empty pieces are dropped, so a blank search gives no
    // words and every topic is kept.
    const QStringList words = search.toLower().split(blanks, Qt::SkipEmptyParts);
    QList<OlvaTopic> first;
    QList<OlvaTopic> rest;
    for (const OlvaTopic& topic : topics) {
        if (!words.isEmpty()) {
            const QString text = olvaHelpText(topic);
            // Each word must occur somewhere as a substring, in any order. For example, "QR scan"
            // matches add-account through its tags "qr" and "scan".
            const bool all = std::all_of(words.begin(), words.end(), [&text](const QString& word) {
                return text.contains(word);
            });
            if (!all)
                continue;
        }
        // The selected topic only moves ahead when it passes the filter; every other topic keeps
        // its list order.
        if (!selected.isEmpty() && olvaTopicText(topic, "id") == selected)
            first.append(topic);
        else
            rest.append(topic);
    }
    return first + rest;
}

} // namespace keywell

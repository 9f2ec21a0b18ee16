#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace keywell {

using OlvaTopic = nlohmann::json;

// The built-in topics document ({"topics": [...]}), shown until the service has answered once.
const char* olvaBuiltinHelpTopics();

// The topics to show before the network answers: the cached list when it holds a topic, else
// the built-in topics.
QCoro::Task<QList<OlvaTopic>> olvaHelpSaved();
// Fresh topics from the web service (stored as the cache), or none.
QCoro::Task<std::optional<QList<OlvaTopic>>> olvaHelpRefresh();
// The topic objects of a topics document (a bare array or {"topics": [...]}); none when the text
// is no such document.
QList<OlvaTopic> olvaHelpDecode(const QByteArray& text);
// POSTs {"app", ...} to "/api/v1/help/" + name ("ask" or "ticket"); the reply object with
// "_status" added, or none.
QCoro::Task<std::optional<nlohmann::ordered_json>> olvaHelpPost(QString name,
                                                                nlohmann::ordered_json body);

// A topic's searched text: title, summary, purpose, tags and steps, lower case.
QString olvaHelpText(const OlvaTopic& topic);
// The topics a search shows (every word of it in the searched text), the selected one first.
QList<OlvaTopic> olvaHelpShown(const QList<OlvaTopic>& topics, const QString& search,
                               const QString& selected);
// A member as text (empty when missing or not a string), and a member's list of strings.
QString olvaTopicText(const nlohmann::json& topic, const char* key);
QStringList olvaTopicList(const nlohmann::json& topic, const char* key);

// Where the help endpoints live: the build's web service unless set (tests).
QString olvaHelpBaseUrl();
void setOlvaHelpBaseUrl(QString baseUrl);

} // namespace keywell

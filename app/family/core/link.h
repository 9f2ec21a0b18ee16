#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <optional>

namespace keywell {

// One incoming family link: a request word and its query parameters.
struct OlvaLinkIn {
    QString path;
    QMap<QString, QString> params;

    // The empty link means "no link".
    bool isEmpty() const { return path.isEmpty() && params.isEmpty(); }
    bool operator==(const OlvaLinkIn&) const = default;
};

// The queue of links waiting for the home shell: replaced whole on every change, never changed
// in place, so listeners hear of every change.
class OlvaLinkQueue final : public QObject {
    Q_OBJECT
public:
    const QList<OlvaLinkIn>& value() const { return _links; }
    void set(QList<OlvaLinkIn> links);
    // Appends one non-empty link of a kind the home shell handles ("approvals", "pair", "add")
    // in place of any earlier one of that kind (the link handler). A web page can start
    // thousands of links while the app is locked: only the latest of each kind is kept, so at
    // most one question per kind waits for the user. Links of other kinds are ignored.
    void push(const OlvaLinkIn& link);
    // Takes the whole content and leaves an empty list (the drain).
    QList<OlvaLinkIn> take();

signals:
    void changed();

private:
    QList<OlvaLinkIn> _links;
};

OlvaLinkQueue& olvaLinkQueue();

// The family link a text holds: "olvaauthenticator://open/<path>?<query>" becomes the path word
// and the decoded query; the empty link for any other text, a malformed one, or one past the
// bounds a real link keeps to (8 KiB, 16 parameters), since a web page can start such a link.
OlvaLinkIn parseOlvaLink(const QString& text);

// The text a link carries for the code handling: a pairing link for "pair" (needs "t"), the
// setup link of "uri" for "add"; none otherwise.
std::optional<QString> linkText(const OlvaLinkIn& link);

} // namespace keywell

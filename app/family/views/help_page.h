#pragma once

#include "family/core/help.h"
#include "ui/page.h"

#include <QCoroTask>
#include <QList>
#include <QString>

class QLineEdit;
class QPushButton;
class QLabel;
class QVBoxLayout;

namespace keywell {

// Help and support: a question box answered by the web service, the help topics with a search,
// a support ticket form and the way to the full help centre on the web. Topics show at once from
// the cache (or the built-in ones) and are replaced when the service answers.
class OlvaHelpPage final : public ui::Page {
    Q_OBJECT
public:
    explicit OlvaHelpPage(QWidget* anchor);

    // The page's state, for what it shows.
    const QList<OlvaTopic>& topics() const { return _topics; }
    bool offline() const { return _offline; }
    bool asking() const { return _asking; }
    QString selected() const { return _selected; }
    // The first refresh has ended.
    bool isLoaded() const { return _loaded; }

    // One conversation entry, newest first in the page.
    struct Chat {
        QString question;
        std::optional<QString> answer;
        QList<nlohmann::json> sources;
    };
    const QList<Chat>& chats() const { return _chats; }

    QCoro::Task<void> sendQuestion();
    QCoro::Task<void> contact();
    // Makes a source the selected topic and shows all topics (a source chip).
    void selectTopic(const QString& id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> _load();
    // The service answered (a question or a ticket): the offline note goes, and topics that
    // could not be fetched at the start are fetched now.
    QCoro::Task<void> _serviceAnswered();
    // The ticket's number after a sent request: shown until put away, selectable and copyable.
    QCoro::Task<void> _showTicket(QString number);
    void _showChats();
    void _showTopics();
    QWidget* _topic(const OlvaTopic& topic, bool selected);
    QWidget* _list(const QString& heading, const QStringList& items, bool numbered);
    void _snack(const QString& text);

    QList<OlvaTopic> _topics;
    bool _offline = false;
    QString _search;
    QString _selected;
    QList<Chat> _chats;
    bool _asking = false;
    bool _loaded = false;

    QLineEdit* _question;
    QPushButton* _ask;
    QVBoxLayout* _chatColumn;
    QLabel* _offlineLine;
    QLineEdit* _searchField;
    QVBoxLayout* _topicColumn;
};

} // namespace keywell

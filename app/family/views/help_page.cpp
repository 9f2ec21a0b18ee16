/*
 * Builds the help and support page and keeps it in step with the help service. The constructor
 * lays out one scrolling column holding the question card and its conversation, an offline note, a
 * topic search, the topic cards, and the contact and help-centre buttons. It then starts _load.
 * The chat and topic columns are never edited in place: _showChats and _showTopics empty them and
 * rebuild every widget from _chats, _topics, _search and _selected. Each coroutine re-checks a
 * QPointer to the page and isClosed after every wait. Any post that gets a reply calls
 * _serviceAnswered, which retries a first refresh that failed.
 */
#include "family/views/help_page.h"

#include "family/core/link_text.h"
#include "family/core/url_launcher.h"
#include "i18n/i18n.h"
#include "ui/dialog.h"
#include "ui/hud_colors.h"
#include "ui/icons.h"
#include "ui/message_bar.h"
#include "ui/plain_text.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace keywell {

namespace {

QString trimmed(const QString& text) {
    return text.trimmed();
}

// A rounded panel in the hud surface and outline colours. The rule is scoped by the object name,
// so labels and buttons inside keep their own look. WA_StyledBackground makes the frame paint the
// style-sheet background itself.
QFrame* card(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("help-card"));
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setStyleSheet(
        QStringLiteral("#help-card { background: %1; border: 1px solid %2;"
                       " border-radius: 14px; }")
            .arg(QColor::fromRgba(hud::surface).name(), QColor::fromRgba(hud::outline).name()));
    return frame;
}

// Plain-text label that wraps to its width. An empty style leaves the label with whatever style it
// inherits.
QLabel* wrapped(const QString& text, QWidget* parent, const QString& style = QString()) {
    auto* label = ui::plainLabel(text, parent);
    label->setWordWrap(true);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    return label;
}

// Takes items from the front until the layout is empty. Widgets are hidden at once, so they vanish
// this frame, but deleted through the event loop, so a widget whose own signal led here is not
// destroyed while its handler still runs. Deleting the QLayoutItem alone never deletes its widget,
// hence both steps.
void clear(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

OlvaHelpPage::OlvaHelpPage(QWidget* anchor)
    : ui::Page(anchor, QStringLiteral("\U0001F6DF ") + rt(QStringLiteral("Help & support"))) {
    setObjectName(QStringLiteral("olva-help"));
    // The scroll area reaches the page's edges; the padding comes from the column's own margins
    // below.
    body()->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width and the horizontal bar is off, so long help text
    // wraps instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page scrolls to the control that has the keyboard; the area is no Tab stop of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("help-content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(14);
    scroll->setWidget(content);
    body()->addWidget(scroll);

    // The question box and the conversation.
    QFrame* askCard = card(content);
    auto* askColumn = new QVBoxLayout(askCard);
    askColumn->setContentsMargins(16, 14, 16, 14);
    askColumn->setSpacing(10);
    auto* askRow = new QHBoxLayout;
    _question = new QLineEdit(askCard);
    _question->setObjectName(QStringLiteral("olva-help-ask"));
    _question->setPlaceholderText(rt(QStringLiteral("Ask a question about this app")));
    // A screen reader says nothing for a hint; the hint is the field's name.
    _question->setAccessibleName(_question->placeholderText());
    // Enter and the Ask button lead to the same call, which ignores blank text and any question
    // sent while one is still waiting.
    connect(_question, &QLineEdit::returnPressed, this, [this] { sendQuestion(); });
    _ask = new QPushButton(rt(QStringLiteral("Ask")), askCard);
    _ask->setObjectName(QStringLiteral("olva-help-ask-button"));
    _ask->setProperty("variant", QStringLiteral("filled"));
    _ask->setCursor(Qt::PointingHandCursor);
    connect(_ask, &QPushButton::clicked, this, [this] { sendQuestion(); });
    askRow->addWidget(_question, 1);
    askRow->addWidget(_ask);
    askColumn->addLayout(askRow);
    // The conversation lives inside the question card; _showChats parents its entries to that card
    // through the question field's parent.
    _chatColumn = new QVBoxLayout;
    _chatColumn->setSpacing(12);
    askColumn->addLayout(_chatColumn);
    column->addWidget(askCard);

    // Hidden until _load's refresh fails; _serviceAnswered hides it again once a later post gets a
    // reply.
    _offlineLine =
        wrapped(rt(QStringLiteral("No internet — showing the help saved on this device.")), content,
                QStringLiteral("color: %1;").arg(QColor::fromRgba(hud::warningRed).name()));
    _offlineLine->setObjectName(QStringLiteral("olva-help-offline"));
    _offlineLine->hide();
    column->addWidget(_offlineLine);

    _searchField = new QLineEdit(content);
    _searchField->setObjectName(QStringLiteral("olva-help-search"));
    _searchField->setPlaceholderText(rt(QStringLiteral("Search help")));
    _searchField->setAccessibleName(_searchField->placeholderText());
    // The leading search glyph is an action on the field; giving it the hint's text names it for
    // tooltips and assistive tools.
    _searchField
        ->addAction(ui::hudIcon(ui::Icon::Search, QColor::fromRgba(hud::muted), 20),
                    QLineEdit::LeadingPosition)
        ->setText(_searchField->placeholderText());
    // Every keystroke stores the filter and rebuilds the topic cards, so the list always matches
    // the field.
    connect(_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        _search = text;
        _showTopics();
    });
    column->addWidget(_searchField);

    _topicColumn = new QVBoxLayout;
    _topicColumn->setSpacing(10);
    column->addLayout(_topicColumn);

    auto* buttons = new QHBoxLayout;
    auto* contactButton = new QPushButton(
        QStringLiteral("\U0001F3AB ") + rt(QStringLiteral("Contact support")), content);
    contactButton->setObjectName(QStringLiteral("olva-help-contact"));
    contactButton->setCursor(Qt::PointingHandCursor);
    connect(contactButton, &QPushButton::clicked, this, [this] { contact(); });
    auto* centre = new QPushButton(
        QStringLiteral("\U0001F4DA ") + rt(QStringLiteral("Open the full Help Center")), content);
    centre->setObjectName(QStringLiteral("olva-help-centre"));
    centre->setCursor(Qt::PointingHandCursor);
    // The help centre address is the service's base address followed by "/help/".
    connect(centre, &QPushButton::clicked, this, [] {
        UrlLauncher::instance().open(QUrl(olvaHelpBaseUrl() + QStringLiteral("/help/")));
    });
    buttons->addWidget(contactButton);
    buttons->addWidget(centre);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // The stretch keeps the cards at the top when they fill less than the viewport.
    column->addStretch(1);

    // The coroutine starts at once. The constructor returns at its first wait, and the rest of the
    // load runs later from the event loop.
    _load();
}

// The load has two phases. Saved topics are shown first so the page is never empty. Then a refresh
// replaces them when it succeeds, or marks the page offline and keeps the saved ones when it
// fails. _loaded is set only at the very end, and only if the page is still open, so
// _serviceAnswered does nothing until this first refresh has settled. That rules out two refreshes
// running at once from here.
QCoro::Task<void> OlvaHelpPage::_load() {
    QPointer<OlvaHelpPage> self(this);
    auto saving = olvaHelpSaved();
    QList<OlvaTopic> saved = co_await saving;
    // The page may have been deleted or closed while waiting. Touching members then would reach a
    // destroyed object, so the load stops here.
    if (!self || isClosed())
        co_return;
    _topics = std::move(saved);
    _showTopics();
    auto refreshing = olvaHelpRefresh();
    std::optional<QList<OlvaTopic>> fresh = co_await refreshing;
    if (!self || isClosed())
        co_return;
    if (fresh) {
        _topics = std::move(*fresh);
        _offline = false;
        _showTopics();
    } else {
        _offline = true;
    }
    // The note shows only when the refresh failed; a successful refresh also clears any earlier
    // offline state.
    _offlineLine->setVisible(_offline);
    _loaded = true;
}

// Called without being awaited after a post gets a reply. It acts only when the first load has
// finished and found the page offline. _offline is cleared before the wait, so a second reply
// arriving during this refresh returns at once instead of starting another. A refresh that fails
// here leaves the current topics in place.
QCoro::Task<void> OlvaHelpPage::_serviceAnswered() {
    QPointer<OlvaHelpPage> self(this);
    if (!_offline || !_loaded)
        co_return;
    _offline = false;
    _offlineLine->hide();
    auto refreshing = olvaHelpRefresh();
    std::optional<QList<OlvaTopic>> fresh = co_await refreshing;
    if (!self || isClosed() || !fresh)
        co_return;
    _topics = std::move(*fresh);
    _showTopics();
}

// A new question is prepended, so the newest entry is drawn first. It shows at once with no answer
// while the "ask" post is pending, and the button stays disabled until the reply or failure comes
// back. The reply then fills that entry, and the conversation is redrawn.
QCoro::Task<void> OlvaHelpPage::sendQuestion() {
    QPointer<OlvaHelpPage> self(this);
    const QString question = trimmed(_question->text());
    // A blank question, or one sent while another is pending, is dropped. Only one question is
    // ever in flight.
    if (question.isEmpty() || _asking)
        co_return;
    _chats.prepend(Chat{question, std::nullopt, {}});
    _asking = true;
    _ask->setEnabled(false);
    _ask->setText(QStringLiteral("\u23F3"));
    _question->clear();
    _showChats();
    // The request carries the app name, the question and the current interface language, in that
    // member order.
    nlohmann::ordered_json body;
    body["app"] = "authenticator";
    body["question"] = question.toStdString();
    body["lang"] = appLang().value().toStdString();
    auto posting = olvaHelpPost(QStringLiteral("ask"), std::move(body));
    const std::optional<nlohmann::ordered_json> reply = co_await posting;
    if (!self || isClosed())
        co_return;
    _asking = false;
    _ask->setEnabled(true);
    _ask->setText(rt(QStringLiteral("Ask")));
    // Any reply, even a rate-limit one, shows the service is reachable again.
    if (reply)
        _serviceAnswered();
    // The entry asked about is the first one with this question still unanswered.
    for (Chat& chat : _chats) {
        // Answered entries are skipped, so asking the same words twice fills only the
        // still-pending one. Because asks never overlap, that is the entry prepended at the start
        // of this call.
        if (chat.question != question || chat.answer)
            continue;
        if (!reply) {
            chat.answer =
                rt(QStringLiteral("No internet — showing the help saved on this device."));
        } else if (reply->value("_status", 0) == 429) {
            chat.answer = rt(QStringLiteral("Too many requests — please try again later."));
        } else {
            QString answer;
            const auto found = reply->find("answer");
            // A missing or null answer leaves the text empty, but the entry is still marked
            // answered. A non-string answer is shown as its JSON text.
            if (found != reply->end() && !found->is_null())
                answer = found->is_string() ? QString::fromStdString(found->get<std::string>())
                                            : QString::fromStdString(found->dump());
            // Bold markers are stripped because the answer is shown as plain text.
            chat.answer = answer.remove(QStringLiteral("**"));
            const auto sources = reply->find("sources");
            if (sources != reply->end() && sources->is_array()) {
                // Only object entries are kept. Each is converted from the ordered JSON type to
                // nlohmann::json by writing it out and parsing it back, since the two types
                // differ.
                for (const auto& source : *sources) {
                    if (source.is_object())
                        chat.sources.append(nlohmann::json::parse(source.dump()));
                }
            }
        }
        break;
    }
    _showChats();
}

// Clearing the stored search makes the topic list unfiltered, so the chosen topic is visible. The
// search field's own text is left as it is.
void OlvaHelpPage::selectTopic(const QString& id) {
    _selected = id;
    _search.clear();
    _showTopics();
}

// Collects a name (optional), a phone or email and a message in a dialog, and posts them as a
// "ticket". On success it shows the returned ticket number. A missing contact or message, a 429
// reply or any other failure each end in a short message bar instead.
QCoro::Task<void> OlvaHelpPage::contact() {
    QPointer<OlvaHelpPage> self(this);
    auto* dialog = new ui::Dialog(this, rt(QStringLiteral("Contact support")));
    QLineEdit* name = dialog->addField(rt(QStringLiteral("Your name")), QString(),
                                       QStringLiteral("help-ticket-name"));
    QLineEdit* reach = dialog->addField(rt(QStringLiteral("Phone or email")), QString(),
                                        QStringLiteral("help-ticket-contact"));
    auto* caption = ui::plainLabel(rt(QStringLiteral("Your message")));
    caption->setProperty("role", QStringLiteral("field-label"));
    dialog->addWidget(caption);
    auto* message = new QPlainTextEdit;
    message->setObjectName(QStringLiteral("help-ticket-message"));
    // Tab moves on to the buttons, as in every other field; Ctrl+Tab types a tab.
    message->setTabChangesFocus(true);
    // This filter lets Ctrl+Tab type a tab into the message; see eventFilter.
    message->installEventFilter(this);
    caption->setBuddy(message);
    // Enter in a one-line field moves on instead of sending a half-written request.
    name->setProperty(ui::enterMovesOnProperty, true);
    reach->setProperty(ui::enterMovesOnProperty, true);
    // The message box is three to six lines tall plus 16 px for its frame. For example, a line
    // spacing of 17 px gives 67 to 118 px.
    const int line = message->fontMetrics().lineSpacing();
    message->setMinimumHeight(3 * line + 16);
    message->setMaximumHeight(6 * line + 16);
    dialog->addWidget(message);
    // Cancel ends the dialog with an empty result and Send with "send"; only "send" goes on to
    // post.
    dialog->addButton(rt(QStringLiteral("Cancel")), QString(), ui::Dialog::ButtonStyle::Text);
    dialog->addButton(rt(QStringLiteral("Send")), QStringLiteral("send"),
                      ui::Dialog::ButtonStyle::Filled);
    // Read when the dialog ends: its fields go with it.
    auto fields = std::make_shared<std::array<QString, 3>>();
    connect(dialog, &ui::Overlay::finished, this, [fields, name, reach, message] {
        *fields = {name->text().trimmed(), reach->text().trimmed(),
                   message->toPlainText().trimmed()};
    });
    auto answering = dialog->exec();
    const QString result = co_await answering;
    // Closing the dialog in any way other than Send, or losing the page meanwhile, posts nothing.
    if (!self || isClosed() || result != QLatin1String("send"))
        co_return;
    // The values were copied out in the finished handler, before the dialog and its fields went
    // away.
    const auto [who, where, what] = *fields;
    if (where.isEmpty() || what.isEmpty()) {
        _snack(rt(QStringLiteral("Please write your message and a phone number or email.")));
        co_return;
    }
    nlohmann::ordered_json body;
    body["app"] = "authenticator";
    body["name"] = who.toStdString();
    body["contact"] = where.toStdString();
    body["message"] = what.toStdString();
    auto posting = olvaHelpPost(QStringLiteral("ticket"), std::move(body));
    const std::optional<nlohmann::ordered_json> reply = co_await posting;
    if (!self || isClosed())
        co_return;
    if (reply)
        _serviceAnswered();
    // The reply is const, so its operator[] needs the key to exist; contains() is checked first.
    // Only a literal true counts as success.
    if (reply && reply->contains("ok") && (*reply)["ok"] == true) {
        const auto id = reply->find("ticket_id");
        // A missing ticket_id shows an empty number; a non-string one is shown as its JSON text.
        const QString number = id == reply->end() ? QString()
                               : id->is_string()  ? QString::fromStdString(id->get<std::string>())
                                                  : QString::fromStdString(id->dump());
        auto showing = _showTicket(number);
        co_await showing;
    } else if (reply && reply->value("_status", 0) == 429) {
        _snack(rt(QStringLiteral("Too many requests — please try again later.")));
    } else {
        _snack(rt(QStringLiteral("Could not send — please try again.")));
    }
}

// Shows the ticket number in large selectable type with a Copy button, and waits until the dialog
// is dismissed. Nothing on the page is touched after the wait, so no page check follows it.
QCoro::Task<void> OlvaHelpPage::_showTicket(QString number) {
    auto* dialog = new ui::Dialog(
        this, rt(QStringLiteral("Contact support")),
        rt(QStringLiteral("Thank you — we will reply on your phone or email. Ticket no.")));
    dialog->setObjectName(QStringLiteral("help-ticket-sent"));
    auto* shown = ui::plainLabel(number);
    shown->setObjectName(QStringLiteral("help-ticket-number"));
    shown->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 800;"));
    // The number is what the user quotes later: it can be selected, by mouse or keyboard.
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    dialog->addWidget(shown);
    auto* copy = new QPushButton(t(QStringLiteral("Copy")));
    copy->setObjectName(QStringLiteral("help-ticket-copy"));
    copy->setCursor(Qt::PointingHandCursor);
    // The copy button is the connection's context, so the handler lives exactly as long as the
    // button. It copies the number captured by value.
    connect(copy, &QPushButton::clicked, copy,
            [number] { QApplication::clipboard()->setText(number); });
    dialog->addWidget(copy);
    dialog->addButton(t(QStringLiteral("OK")), QStringLiteral("ok"),
                      ui::Dialog::ButtonStyle::Filled);
    auto showing = dialog->exec();
    co_await showing;
}

bool OlvaHelpPage::eventFilter(QObject* watched, QEvent* event) {
    // Ctrl+Tab in the support message types the tab that Tab no longer types.
    if (event->type() == QEvent::KeyPress &&
        watched->objectName() == QLatin1String("help-ticket-message")) {
        // The message box is recognised by its object name, and only Tab with Ctrl alone is taken;
        // Ctrl+Shift+Tab and everything else reach the base filter.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
            static_cast<QPlainTextEdit*>(watched)->insertPlainText(QStringLiteral("\t"));
            return true;
        }
    }
    return ui::Page::eventFilter(watched, event);
}

void OlvaHelpPage::_snack(const QString& text) {
    ui::MessageBar::show(this, text);
}

// Rebuilds the whole conversation from _chats, newest first. Each entry has the question in bold,
// the answer once one exists, and a row of source chips. Each chip selects its topic by id, so
// answers link straight into the topic list below.
void OlvaHelpPage::_showChats() {
    clear(_chatColumn);
    QWidget* parent = _question->parentWidget();
    for (const Chat& chat : _chats) {
        auto* entry = new QWidget(parent);
        entry->setObjectName(QStringLiteral("help-chat"));
        auto* layout = new QVBoxLayout(entry);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        layout->addWidget(wrapped(QStringLiteral("\u2753 ") + chat.question, entry,
                                  QStringLiteral("font-weight: 800;")));
        if (chat.answer) {
            QLabel* answer = wrapped(*chat.answer, entry);
            answer->setObjectName(QStringLiteral("help-answer"));
            layout->addWidget(answer);
        }
        if (!chat.sources.isEmpty()) {
            auto* chips = new QHBoxLayout;
            chips->setSpacing(6);
            for (const nlohmann::json& source : chat.sources) {
                auto* chip = new QPushButton(ui::literalButtonText(QStringLiteral("\U0001F4D6 ") +
                                                                   olvaTopicText(source, "title")),
                                             entry);
                chip->setObjectName(QStringLiteral("help-source"));
                chip->setCursor(Qt::PointingHandCursor);
                connect(chip, &QPushButton::clicked, this,
                        [this, id = olvaTopicText(source, "id")] { selectTopic(id); });
                chips->addWidget(chip);
            }
            chips->addStretch(1);
            layout->addLayout(chips);
        }
        _chatColumn->addWidget(entry);
    }
}

// Shows the topics olvaHelpShown returns for the current search and selection. A card starts open
// only when a selection exists and its id matches.
void OlvaHelpPage::_showTopics() {
    clear(_topicColumn);
    for (const OlvaTopic& topic : olvaHelpShown(_topics, _search, _selected)) {
        const bool selected = !_selected.isEmpty() && olvaTopicText(topic, "id") == _selected;
        _topicColumn->addWidget(_topic(topic, selected));
    }
}

// Builds one topic card: a checkable header button, containing the icon, title and up to two
// summary lines, over a details block with the purpose, steps, flow and tips. The details start
// visible only for the selected topic. Toggling the header then shows or hides them directly,
// without changing _selected.
QWidget* OlvaHelpPage::_topic(const OlvaTopic& topic, bool selected) {
    QFrame* frame = card(_searchField->parentWidget());
    const QString id = olvaTopicText(topic, "id");
    // The key combines id and open state, for example "help-otp-true" for an open topic with id
    // "otp".
    frame->setProperty("topicKey",
                       QStringLiteral("help-%1-%2")
                           .arg(id, selected ? QStringLiteral("true") : QStringLiteral("false")));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(8);

    auto* header = new QToolButton(frame);
    header->setObjectName(QStringLiteral("help-topic-") + id);
    header->setCursor(Qt::PointingHandCursor);
    header->setCheckable(true);
    header->setChecked(selected);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Its words are labels inside it: the button itself reads the topic's title.
    header->setAccessibleName(olvaTopicText(topic, "title"));
    header->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(12);
    QString icon = olvaTopicText(topic, "icon");
    // Topics without their own icon get a default one.
    if (icon.isEmpty())
        icon = QStringLiteral("\U0001F4D8");
    auto* iconLabel = ui::plainLabel(icon, header);
    iconLabel->setStyleSheet(QStringLiteral("font-size: 26px;"));
    // The labels pass mouse events through, so a click anywhere on the header reaches the button
    // and toggles it.
    iconLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(iconLabel, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = wrapped(olvaTopicText(topic, "title"), header,
                            QStringLiteral("font-weight: 800; font-size: 15px;"));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    const QString summary = olvaTopicText(topic, "summary");
    if (!summary.isEmpty()) {
        QLabel* line = wrapped(
            summary, header, QStringLiteral("color: %1;").arg(QColor::fromRgba(hud::muted).name()));
        // At most two lines.
        line->setMaximumHeight(2 * line->fontMetrics().lineSpacing() + 2);
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(line);
    }
    headerRow->addLayout(texts, 1);
    layout->addWidget(header);

    auto* details = new QWidget(frame);
    details->setObjectName(QStringLiteral("help-topic-body"));
    auto* detailColumn = new QVBoxLayout(details);
    detailColumn->setContentsMargins(0, 4, 0, 0);
    detailColumn->setSpacing(10);
    const QString purpose = olvaTopicText(topic, "purpose");
    if (!purpose.isEmpty())
        detailColumn->addWidget(wrapped(purpose, details));
    for (QWidget* list :
         {_list(rt(QStringLiteral("Steps")), olvaTopicList(topic, "steps"), true),
          _list(rt(QStringLiteral("How it works")), olvaTopicList(topic, "flow"), false),
          _list(rt(QStringLiteral("Tips")), olvaTopicList(topic, "tips"), false)}) {
        // _list returns null for an empty section, so absent sections leave no heading behind.
        if (list != nullptr)
            detailColumn->addWidget(list);
    }
    details->setVisible(selected);
    layout->addWidget(details);
    connect(header, &QToolButton::toggled, details, &QWidget::setVisible);
    return frame;
}

// Returns a headed list, or null when there are no items. Numbered lists mark items "1.", "2." and
// so on; the others use a bullet. The box has no parent until the caller adds it to a layout.
QWidget* OlvaHelpPage::_list(const QString& heading, const QStringList& items, bool numbered) {
    if (items.isEmpty())
        return nullptr;
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(wrapped(
        heading, box,
        QStringLiteral("font-weight: 800; color: %1;").arg(QColor::fromRgba(hud::accent).name())));
    for (int i = 0; i < items.size(); ++i) {
        const QString mark =
            numbered ? QString::number(i + 1) + QLatin1Char('.') : QStringLiteral("\u2022");
        layout->addWidget(wrapped(mark + QLatin1Char(' ') + items.at(i), box));
    }
    return box;
}

} // namespace keywell

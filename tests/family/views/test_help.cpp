// Help and support against the reference service on 127.0.0.1: topics and their cache, the
// search, questions, tickets (also across a restart of the service), and the service's refusals.
#include "family/core/help.h"
#include "family/views/help_page.h"
#include "platform/maker_web_service.h"
#include "service/running_service.h"
#include "support/await.h"
#include "support/memory_preferences.h"
#include "ui/overlay.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace keywell;
using namespace keywell::test;
using Json = nlohmann::json;

namespace {

// Keeps the topics' order, so tests compare order as well as ids.
QStringList idsOf(const QList<OlvaTopic>& topics) {
    QStringList ids;
    for (const OlvaTopic& topic : topics)
        ids.append(olvaTopicText(topic, "id"));
    return ids;
}

class HelpTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so dir exists before the service uses its paths.
    HelpTest() : service(1'735'669'740'000, {}, dir.path(), dir.filePath("tickets.sqlite")) {
        setOlvaHelpBaseUrl(service.url());
        // The service serves help files from this folder, where serveTopics writes.
        QDir(dir.path()).mkpath("help");
        root.resize(900, 700);
        // Marks root as the overlay host, so dialogs and messages appear inside it and findChild
        // on root finds them.
        ui::markOverlayHost(&root);
        root.show();
    }
    // Clears the global base URL so later tests do not reach this service.
    ~HelpTest() override { setOlvaHelpBaseUrl(QString()); }

    void serveTopics(const QByteArray& document) {
        QFile file(dir.filePath("help/authenticator.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(document);
    }

    OlvaHelpPage* openPage() {
        auto* page = new OlvaHelpPage(&root);
        page->exec();
        // Up to 10 s, since loading goes over the local service.
        EXPECT_TRUE(QTest::qWaitFor([page] { return page->isLoaded(); }, 10'000));
        return page;
    }

    QString message() const {
        // A new message replaces the one shown; the old one goes later.
        for (QLabel* label : root.findChildren<QLabel*>("message-text")) {
            if (label->isVisible())
                return label->text();
        }
        return QString();
    }

    QTemporaryDir dir;
    RunningService service;
    ScopedMemoryPreferences preferences;
    QWidget root;
};

// backup has tags, flow and tips; pin has steps. The search tests below rely on these members.
const QByteArray twoTopics = R"([
    {"id": "backup", "title": "Encrypted backups", "summary": "Save a file", "tags": ["restore"],
     "flow": ["argon"], "tips": ["usb"]},
    {"id": "pin", "title": "PIN and lock", "summary": "Six digits", "steps": ["Choose a PIN"]}])";

} // namespace

// A bare array keeps only its objects (3 and "x" are skipped); an object with a "topics" array
// counts too. A non-array "topics", another key, a string, broken JSON and empty input all give no
// topics.
TEST(HelpDecodeTest, BareAndWrappedArraysKeepTheirObjectsAnythingElseIsNone) {
    const struct {
        const char* text;
        QStringList ids;
    } cases[] = {
        {R"([{"id": "a"}, 3, "x", {"id": "b"}])", {"a", "b"}},
        {R"({"topics": [{"id": "a"}], "other": 1})", {"a"}},
        {R"({"topics": {"id": "a"}})", {}},
        {R"({"items": [{"id": "a"}]})", {}},
        {R"("text")", {}},
        {"[{", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idsOf(olvaHelpDecode(c.text)), c.ids) << c.text;
}

// Each of the six built-in topics carries all 13 members listed below.
TEST(HelpDecodeTest, BuiltInTopicsAreSixWithEveryMember) {
    const QList<OlvaTopic> topics = olvaHelpDecode(olvaBuiltinHelpTopics());
    ASSERT_EQ(topics.size(), 6);
    for (const OlvaTopic& topic : topics) {
        for (const char* member : {"id", "icon", "title", "summary", "purpose", "steps", "flow",
                                   "tips", "tags", "cat", "route", "who", "related"})
            EXPECT_TRUE(topic.contains(member))
                << olvaTopicText(topic, "id").toStdString() << member;
    }
}

// Words match anywhere in title, summary, tags or steps, regardless of case or order: "restore"
// comes from tags and "save" from the summary. Words only in flow ("argon") or tips ("usb") match
// nothing. A selected topic is listed first.
TEST(HelpSearchTest, EveryWordInAnyOrderAndCaseNotFromFlowOrTipsSelectedFirst) {
    const QList<OlvaTopic> topics = olvaHelpDecode(twoTopics);
    const struct {
        const char* search;
        const char* selected;
        QStringList ids;
    } cases[] = {
        {"", "", {"backup", "pin"}},
        {"   ", "", {"backup", "pin"}},
        {"FILE encrypted", "", {"backup"}},
        {"restore  save", "", {"backup"}},
        {"choose six", "", {"pin"}},
        {"argon", "", {}},
        {"usb", "", {}},
        {"", "pin", {"pin", "backup"}},
        {"a", "pin", {"pin", "backup"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idsOf(olvaHelpShown(topics, c.search, c.selected)), c.ids) << c.search;
}

TEST_F(HelpTest, TopicsFromTheServiceReplaceTheSavedOnesAndTheCacheHoldsTheBareArray) {
    // Nothing cached: the built-in topics.
    EXPECT_EQ(await(olvaHelpSaved()).size(), 6);
    // The bare and the wrapped forms both load, and each time the cache holds the bare array.
    for (const QByteArray& document : {twoTopics, "{\"topics\": " + twoTopics + "}"}) {
        // Clearing the cache makes each round depend only on the served document.
        preferences->remove("olva.help.topics");
        serveTopics(document);
        OlvaHelpPage* page = openPage();
        EXPECT_EQ(idsOf(page->topics()), QStringList({"backup", "pin"}));
        EXPECT_FALSE(page->offline());
        const auto cached = preferences->text("olva.help.topics");
        ASSERT_TRUE(cached.has_value());
        EXPECT_TRUE(cached->startsWith("[{"));
        EXPECT_EQ(idsOf(await(olvaHelpSaved())), QStringList({"backup", "pin"}));
        page->close();
    }

    // An empty list from the service keeps the earlier topics and says so.
    serveTopics("[]");
    OlvaHelpPage* page = openPage();
    EXPECT_EQ(idsOf(page->topics()), QStringList({"backup", "pin"}));
    EXPECT_TRUE(page->offline());
    EXPECT_TRUE(page->findChild<QLabel*>("olva-help-offline")->isVisible());
}

TEST_F(HelpTest, OneQuestionAtATimeAnswersWithoutAsterisksAndSourcesSelectATopic) {
    serveTopics(twoTopics);
    OlvaHelpPage* page = openPage();
    auto* field = page->findChild<QLineEdit*>("olva-help-ask");
    auto* ask = page->findChild<QPushButton*>("olva-help-ask-button");
    field->setText("  How do I restore a backup file?  ");
    QTest::mouseClick(ask, Qt::LeftButton);
    // A second click and a direct sendQuestion while the first question runs add no chat.
    QTest::mouseClick(ask, Qt::LeftButton);
    page->sendQuestion();
    ASSERT_EQ(page->chats().size(), 1);
    // The question is trimmed and the field cleared.
    EXPECT_EQ(page->chats()[0].question, "How do I restore a backup file?");
    EXPECT_TRUE(page->asking());
    EXPECT_TRUE(field->text().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([page] { return !page->asking(); }, 10'000));
    const auto& chat = page->chats()[0];
    ASSERT_TRUE(chat.answer.has_value());
    EXPECT_TRUE(chat.answer->startsWith("Encrypted backups: ")) << chat.answer->toStdString();
    EXPECT_FALSE(chat.answer->contains("**"));
    ASSERT_FALSE(chat.sources.isEmpty());
    EXPECT_EQ(olvaTopicText(chat.sources[0], "id"), "backup");

    // The source chip selects its topic: first and opened.
    page->findChild<QLineEdit*>("olva-help-search")->setText("six");
    auto* chip = page->findChild<QPushButton*>("help-source");
    ASSERT_NE(chip, nullptr);
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(page->selected(), "backup");
}

TEST_F(HelpTest, TooManyRequestsAndNoReplyHaveTheirOwnAnswers) {
    serveTopics(twoTopics);
    OlvaHelpPage* page = openPage();
    // The service takes 20 questions or tickets a minute from one address.
    for (int i = 0; i < 20; ++i)
        await(olvaHelpPost("ask",
                           nlohmann::ordered_json{{"app", "authenticator"}, {"question", "pin"}}));
    page->findChild<QLineEdit*>("olva-help-ask")->setText("pin");
    await(page->sendQuestion());
    EXPECT_EQ(page->chats()[0].answer, "Too many requests — please try again later.");

    // With the service down, the page answers with its offline text.
    service.shutDown();
    page->findChild<QLineEdit*>("olva-help-ask")->setText("backup");
    await(page->sendQuestion());
    EXPECT_EQ(page->chats()[0].answer, "No internet — showing the help saved on this device.");
}

TEST_F(HelpTest, ATicketNeedsAMessageAndAContactAndIsKeptAcrossARestart) {
    serveTopics(twoTopics);
    OlvaHelpPage* page = openPage();
    const auto fill = [this](const QString& name, const QString& contact, const QString& text) {
        // Lets the dialog opened by contact() appear before its fields are looked up.
        QApplication::processEvents();
        root.findChild<QLineEdit*>("help-ticket-name")->setText(name);
        root.findChild<QLineEdit*>("help-ticket-contact")->setText(contact);
        root.findChild<QPlainTextEdit*>("help-ticket-message")->setPlainText(text);
        QTest::mouseClick(root.findChild<QPushButton*>("dialog-send"), Qt::LeftButton);
    };

    // A name without a message is not sent.
    auto first = page->contact();
    // A whitespace-only message is refused even though a name and a contact are given.
    fill("Asha", "asha@example.com", "   ");
    await(std::move(first));
    EXPECT_EQ(message(), "Please write your message and a phone number or email.");
    EXPECT_EQ(service.server->help().ticketCount(), 0);

    // Tab leaves the message for the buttons; Ctrl+Tab types a tab.
    auto second = page->contact();
    QApplication::processEvents();
    auto* text = root.findChild<QPlainTextEdit*>("help-ticket-message");
    ASSERT_NE(text, nullptr);
    text->setFocus();
    // Ctrl+Tab types a tab; plain Tab then moves focus without typing.
    QTest::keyClick(text, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(text->toPlainText(), "\t");
    QTest::keyClick(text, Qt::Key_Tab);
    EXPECT_EQ(text->toPlainText(), "\t");
    EXPECT_NE(QApplication::focusWidget(), text);
    fill("  Asha  ", " +91 98765 43210 ", "My codes are refused since yesterday.");

    // The ticket's number stays on the success state until put away, selectable and copyable.
    QLabel* number = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            number = root.findChild<QLabel*>("help-ticket-number");
            return number != nullptr && number->isVisible();
        },
        10'000));
    EXPECT_TRUE(number->text().startsWith("T-")) << number->text().toStdString();
    EXPECT_TRUE(number->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(number->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    EXPECT_EQ(root.findChild<QLabel*>("dialog-text")->text(),
              "Thank you — we will reply on your phone or email. Ticket no.");
    // Seeded, so the copy is seen to change the clipboard.
    QGuiApplication::clipboard()->setText("before");
    QTest::mouseClick(root.findChild<QPushButton*>("help-ticket-copy"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), number->text());
    QTest::qWait(50);
    EXPECT_TRUE(number->isVisible()); // copying does not put it away
    QTest::mouseClick(root.findChild<QPushButton*>("dialog-ok"), Qt::LeftButton);
    await(std::move(second));
    EXPECT_EQ(service.server->help().ticketCount(), 1);

    // Stored in its database file before the answer: a new service finds it.
    service.shutDown();
    service.restart();
    EXPECT_EQ(service.server->help().ticketCount(), 1);
}

TEST_F(HelpTest, TheServiceRefusesBadTicketsAndServesTheHelpCentre) {
    serveTopics(twoTopics);
    const auto post = [](const nlohmann::ordered_json& body) {
        return await(olvaHelpPost("ticket", body));
    };
    // No message, so the service answers 400.
    const auto missing = post({{"app", "authenticator"}, {"name", "A"}, {"contact", "x@y"}});
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ((*missing)["_status"], 400);
    EXPECT_EQ((*missing)["ok"], false);
    // 70 KiB is over the 64 KiB limit, so the answer is 413 and nothing is stored.
    const auto huge = post(
        {{"app", "authenticator"}, {"contact", "x@y"}, {"message", std::string(70 * 1024, 'x')}});
    // Bodies over 64 KiB are refused before they are read.
    ASSERT_TRUE(huge.has_value());
    EXPECT_EQ((*huge)["_status"], 413);
    EXPECT_EQ(service.server->help().ticketCount(), 0);

    // The help centre page has one section per served topic, with its steps.
    auto getting = MakerWebService::get(service.url() + "/help/", std::chrono::seconds(5));
    const auto page = await(std::move(getting));
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->status, 200);
    EXPECT_TRUE(page->body.contains("<section id=\"backup\">"));
    EXPECT_TRUE(page->body.contains("Choose a PIN"));
}

// Opened while the service was away, the page says it shows the saved help; as soon as the
// service answers (here a question) the note goes and the service's topics come in.
TEST_F(HelpTest, TheOfflineNoteGoesAsSoonAsTheServiceAnswers) {
    serveTopics(twoTopics);
    // Down before opening, so the page starts from saved help and shows the offline note.
    service.shutDown();
    OlvaHelpPage* page = openPage();
    auto* note = page->findChild<QWidget*>("olva-help-offline");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(page->offline());

    // Once the service answers a question, the note hides and the service's topics load.
    service.restart();
    page->findChild<QLineEdit*>("olva-help-ask")->setText("pin");
    await(page->sendQuestion());
    EXPECT_FALSE(note->isVisible());
    EXPECT_FALSE(page->offline());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return idsOf(page->topics()) == QStringList{"backup", "pin"};
        },
        10'000));
}

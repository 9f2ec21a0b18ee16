/*
 * Builds the card for one sign-in request: who is asking, from where, how long is left, one button
 * per number choice and a deny button. Clicking a number emits picked with that number, and the
 * deny button emits denied; the card decides nothing itself. The countdown refreshes only when
 * updateCountdown or setRequest is called. Object names built from the challenge and the numbers
 * let each card and button be found by name.
 */
#include "screens/sign_in_request_card.h"

#include "i18n/i18n.h"
#include "screens/server_host.h"
#include "store/user_agent_words.h"
#include "ui/hud_colors.h"
#include "ui/icons.h"
#include "ui/plain_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace keywell {

namespace {

// Every text line on the card is built here: plain text, a role property for styling, and word
// wrap.
QLabel* line(const QString& text, const QString& role, QWidget* parent) {
    auto* label = ui::plainLabel(text, parent);
    label->setProperty("role", role);
    label->setWordWrap(true);
    return label;
}

// "Firefox on Linux" for a browser's user-agent text; the text itself, shortened, when no known
// browser is named.
QString agentInWords(const QString& agent) {
    // Example: when both browser and system are named, the result is "Firefox on Linux". When
    // there is a browser but no system, it is just the browser. When there is no browser, it is
    // the shortened raw text.
    const UserAgentWords words = describeUserAgent(agent);
    if (words.browser.isEmpty())
        return words.shortened;
    if (words.system.isEmpty())
        return words.browser;
    // The pattern goes through t, so each language can order browser and system its own way.
    return t(QStringLiteral("%1 on %2")).arg(words.browser, words.system);
}

} // namespace

SignInRequestCard::SignInRequestCard(const SignInRequest& request, QWidget* parent)
    : QWidget(parent), _request(request) {
    setObjectName(QStringLiteral("req-") + request.challenge);
    setProperty("role", QStringLiteral("request-card"));
    setAttribute(Qt::WA_StyledBackground);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(6);
    layout->addWidget(line(QStringLiteral("🔐 ") + t(QStringLiteral("Sign-in request")),
                           QStringLiteral("request-title"), this));
    layout->addWidget(
        line(request.pairing.username + QStringLiteral(" · ") + serverHost(request.pairing.server),
             QStringLiteral("request-account"), this));
    QString origin = agentInWords(request.agent);
    // The separator goes only between two parts, so with an empty agent text the line is just the
    // IP, and with no IP just the agent.
    if (!request.ip.isEmpty())
        origin += (origin.isEmpty() ? QString() : QStringLiteral(" · ")) + request.ip;
    auto* agent = line(origin, QStringLiteral("muted"), this);
    agent->setObjectName(QStringLiteral("request-origin"));
    layout->addWidget(agent);
    _countdown = line(QString(), QStringLiteral("countdown"), this);
    _countdown->setObjectName(QStringLiteral("countdown"));
    layout->addWidget(_countdown);
    updateCountdown();

    layout->addSpacing(8);
    auto* prompt = line(t(QStringLiteral("Click the number shown on the sign-in page:")),
                        QStringLiteral("request-prompt"), this);
    prompt->setAlignment(Qt::AlignCenter);
    layout->addWidget(prompt);

    // The numbers spread evenly: equal stretch before, between and after the buttons.
    auto* numbers = new QHBoxLayout;
    numbers->setSpacing(0);
    numbers->addStretch(1);
    for (const qint64 number : request.choices) {
        auto* button = new QPushButton(QString::number(number), this);
        button->setObjectName(QStringLiteral("pick-") + QString::number(number));
        button->setProperty("variant", QStringLiteral("pick"));
        button->setFixedSize(78, 64);
        button->setCursor(Qt::PointingHandCursor);
        button->setAccessibleName(QString::number(number));
        // The number is captured by value, so each button reports its own choice.
        connect(button, &QPushButton::clicked, this, [this, number] { emit picked(number); });
        _picks.append(button);
        numbers->addWidget(button);
        numbers->addStretch(1);
    }
    layout->addSpacing(4);
    layout->addLayout(numbers);
    layout->addSpacing(10);

    auto* deny = new QPushButton(t(QStringLiteral("Deny — this wasn't me")), this);
    deny->setObjectName(QStringLiteral("deny"));
    deny->setProperty("variant", QStringLiteral("deny"));
    deny->setIcon(ui::hudIcon(ui::Icon::Blocked, QColor::fromRgba(hud::warningRed), 20));
    deny->setIconSize(QSize(20, 20));
    deny->setCursor(Qt::PointingHandCursor);
    connect(deny, &QPushButton::clicked, this, &SignInRequestCard::denied);
    layout->addWidget(deny);
}

// Only the stored request and the countdown change; the lines and buttons keep what the
// constructor built.
void SignInRequestCard::setRequest(const SignInRequest& request) {
    _request = request;
    updateCountdown();
}

void SignInRequestCard::updateCountdown() {
    const QString text =
        QString::number(_request.secondsLeft()) + QStringLiteral(" s ") + t(QStringLiteral("left"));
    // The label is written only when the text differs, so repeated calls within the same second
    // leave it untouched.
    if (_countdown->text() != text)
        _countdown->setText(text);
}

QWidget* SignInRequestCard::firstPick() const {
    // Null when the request offered no choices.
    return _picks.isEmpty() ? nullptr : _picks.first();
}

void SignInRequestCard::pressPick(int position) {
    // Positions outside 0 to count minus 1 are ignored; a valid one clicks the button, which emits
    // picked just as a user click does.
    if (position >= 0 && position < _picks.size())
        _picks[position]->click();
}

} // namespace keywell

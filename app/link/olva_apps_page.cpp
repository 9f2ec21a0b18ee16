/*
 * Builds the page that lists the other apps by section, under a card for this app's own update.
 * The constructor draws once and starts a check. _checkUpdates awaits olvaSelfUpdate and then
 * olvaOtherUpdates, publishes a count through olvaUpdateCount and redraws. Each redraw, whether
 * after a check or a registry change, discards the previous content widget and builds a new one
 * from the registry, _selfUpdate and _checking.
 */
#include "link/olva_apps_page.h"

#include "link/olva_build.h"
#include "link/olva_link_text.h"
#include "link/olva_registry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace keywell {

namespace {

QLabel* label(const QString& text, QWidget* parent, const QString& name = {}) {
    auto* item = new QLabel(text, parent);
    item->setWordWrap(true);
    if (!name.isEmpty())
        item->setObjectName(name);
    return item;
}

} // namespace

OlvaAppsPage::OlvaAppsPage(QWidget* anchor) : ui::Page(anchor, rt(QStringLiteral("TAVERO apps"))) {
    setObjectName(QStringLiteral("olva-apps-page"));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    _list = new QVBoxLayout(inner);
    _list->setContentsMargins(20, 12, 20, 20);
    scroll->setWidget(inner);
    body()->addWidget(scroll);
    // Any registry version change rebuilds the whole list.
    connect(&olvaRegistryVersion(), &ObservableInt::changed, this, &OlvaAppsPage::_redraw);
    _redraw();
    _checkUpdates();
}

QCoro::Task<void> OlvaAppsPage::_checkUpdates() {
    // The page can close or be destroyed while the awaits below are pending, so after them only
    // the guarded pointer is used. A call made while a check runs returns at once.
    QPointer<OlvaAppsPage> self(this);
    if (isClosed() || _checking)
        co_return;
    _checking = true;
    // Redrawing with _checking set shows the check-again button as … and disabled.
    _redraw();
    auto checking = olvaSelfUpdate(true);
    const std::optional<OlvaUpdate> update = co_await std::move(checking);
    auto others = olvaOtherUpdates();
    const QList<OlvaUpdate> siblings = co_await std::move(others);
    if (!self || self->isClosed())
        co_return;
    // One for this app's offer plus one for each sibling whose install is not set; an offer and
    // three such siblings give 4.
    int count = update ? 1 : 0;
    for (const OlvaUpdate& sibling : siblings)
        count += sibling.install ? 0 : 1;
    olvaUpdateCount().set(count);
    self->_selfUpdate = update;
    self->_checking = false;
    self->_redraw();
}

void OlvaAppsPage::_redraw() {
    // Deleting the old content also takes it out of _list; on the first call _content is null and
    // nothing is deleted.
    delete _content;
    _content = new QWidget;
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(_updatesCard());
    QList<OlvaApp> family = olvaApps();
    // The app with id authenticator is the one the updates card shows as This app, so it gets no
    // tile.
    family.removeIf([](const OlvaApp& app) { return app.id == QLatin1String("authenticator"); });
    for (const auto& [section, apps] : olvaBySection(family)) {
        column->addWidget(_sectionHeader(section, apps.size()));
        for (const OlvaApp& app : apps)
            column->addWidget(_tile(app));
    }
    column->addStretch(1);
    _list->addWidget(_content);
}

QWidget* OlvaAppsPage::_updatesCard() {
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("olva-updates-card"));
    auto* layout = new QVBoxLayout(card);
    auto* head = new QHBoxLayout;
    head->addWidget(label(rt(QStringLiteral("Updates")), card), 1);
    auto* again = new QPushButton(_checking ? QStringLiteral("…") : QStringLiteral("⟳"), card);
    again->setObjectName(QStringLiteral("olva-check-again"));
    again->setToolTip(rt(QStringLiteral("Check again")));
    again->setEnabled(!_checking);
    // The returned task is dropped; a click during a running check does nothing, since
    // _checkUpdates returns early.
    connect(again, &QPushButton::clicked, this, [this] { _checkUpdates(); });
    head->addWidget(again);
    layout->addLayout(head);

    auto* row = new QHBoxLayout;
    const std::optional<OlvaApp> self = olvaAppById(QStringLiteral("authenticator"));
    row->addWidget(label(self ? self->emoji : QString(), card));
    auto* texts = new QVBoxLayout;
    texts->addWidget(label(rt(QStringLiteral("This app")), card));
    texts->addWidget(label(_selfUpdate ? rt(QStringLiteral("Released")) + QLatin1Char(' ') +
                                             olvaBuildDate(_selfUpdate->build)
                                       : rt(QStringLiteral("Up to date")),
                           card, QStringLiteral("olva-self-status")));
    row->addLayout(texts, 1);
    if (_selfUpdate) {
        auto* update = new QPushButton(rt(QStringLiteral("Update")), card);
        update->setObjectName(QStringLiteral("olva-update-self"));
        // The offer is copied into the lambda, so a click acts on the offer this card shows even
        // after a later check replaces _selfUpdate.
        const OlvaUpdate offer = *_selfUpdate;
        connect(update, &QPushButton::clicked, this, [this, offer] { runOlvaUpdate(this, offer); });
        row->addWidget(update);
    } else {
        row->addWidget(label(QStringLiteral("✓"), card));
    }
    layout->addLayout(row);
    // Depends on _selfUpdate alone; updates to the other apps reach only olvaUpdateCount.
    if (!_checking && !_selfUpdate)
        layout->addWidget(label(rt(QStringLiteral("All your TAVERO apps are up to date.")), card,
                                QStringLiteral("olva-all-up-to-date")));
    return card;
}

QWidget* OlvaAppsPage::_sectionHeader(const OlvaSection& section, int count) {
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("olva-section-") + section.id);
    auto* layout = new QVBoxLayout(header);
    // Example: a heading Tools with three apps reads as the emoji, a space, Tools  (3).
    layout->addWidget(label(section.emoji + QLatin1Char(' ') + rt(section.heading) +
                                QStringLiteral("  (") + QString::number(count) + QLatin1Char(')'),
                            header));
    layout->addWidget(label(rt(section.subtitle), header));
    return header;
}

QWidget* OlvaAppsPage::_tile(const OlvaApp& app) {
    auto* tile = new QWidget;
    tile->setObjectName(QStringLiteral("olva-app-") + app.id);
    auto* layout = new QHBoxLayout(tile);
    layout->addWidget(label(app.emoji, tile));
    auto* texts = new QVBoxLayout;
    // The name is HTML-escaped because the bold tags make the label rich text, where a < or & in
    // the name would be read as markup.
    texts->addWidget(
        label(QStringLiteral("<b>") + app.name.toHtmlEscaped() + QStringLiteral("</b>"), tile));
    texts->addWidget(label(olvaAbout(app), tile));
    layout->addLayout(texts, 1);
    return tile;
}

} // namespace keywell

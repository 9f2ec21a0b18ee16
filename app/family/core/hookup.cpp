/*
 * Connects the app to its family at start-up and serves the family calls. The start arguments are
 * searched for a family link, which goes into the shared link queue. Family app pages open through
 * the URL launcher. installedOlvaApps waits for ensureOlvaRegistry before reading olvaApps, so it
 * sees the registry in force.
 */
#include "family/core/hookup.h"

#include "family/core/url_launcher.h"

#include <QUrlQuery>

namespace keywell {

namespace {

QCoro::Task<void> queueInitialLink(QStringList arguments) {
    auto asking = initialOlvaLink(std::move(arguments));
    const OlvaLinkIn link = co_await asking;
    handleOlvaLink(link);
}

} // namespace

void hookUpOlva(const QStringList& arguments) {
    olvaProfileOf = [] {
        return QMap<QString, QString>();
    };
    // hookUpOlva does not wait on the returned task, so it returns before the initial link is
    // queued.
    auto queueing = queueInitialLink(arguments);
    Q_UNUSED(queueing);
}

QCoro::Task<OlvaLinkIn> initialOlvaLink(QStringList arguments) {
    for (const QString& argument : arguments) {
        const OlvaLinkIn link = parseOlvaLink(argument);
        if (!link.isEmpty())
            co_return link;
    }
    co_return OlvaLinkIn();
}

void handleOlvaLink(const OlvaLinkIn& link) {
    olvaLinkQueue().push(link);
}

QCoro::Task<bool> openOlvaApp(OlvaApp app) {
    QUrl address(app.webUrl());
    QUrlQuery query;
    // setQuery replaces any query webUrl already carried, so only these two items remain.
    query.addQueryItem(QStringLiteral("do"), QStringLiteral("home"));
    query.addQueryItem(QStringLiteral("from"), QStringLiteral("authenticator"));
    address.setQuery(query);
    if (!address.isValid())
        co_return false;
    auto opening = UrlLauncher::instance().open(address);
    const bool opened = co_await opening;
    co_return opened;
}

QCoro::Task<QSet<QString>> installedOlvaApps() {
    auto ensuring = ensureOlvaRegistry();
    co_await ensuring;
    QSet<QString> ids;
    for (const OlvaApp& app : olvaApps())
        ids.insert(app.id);
    co_return ids;
}

QCoro::Task<QStringList> olvaDeviceAbis() {
    co_return QStringList();
}

} // namespace keywell

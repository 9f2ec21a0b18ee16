#include "platform/keychain_credential_store.h"

#include <QCoroSignal>
#include <algorithm>
#include <qt6keychain/keychain.h>

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#endif

namespace keywell {

namespace {

// Starts a job and waits for its end or the time-out. The job deletes itself when it finishes,
// also when nobody waits for it any more.
QCoro::Task<bool> finishedInTime(QKeychain::Job* job, std::chrono::milliseconds timeout) {
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    auto finished = qCoro(job, &QKeychain::Job::finished, timeout);
    job->start();
    const auto result = co_await std::move(finished);
    co_return result.has_value();
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString serviceName)
    : _serviceName(std::move(serviceName)) {}

bool KeychainCredentialStore::exists() const {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The stores QtKeychain speaks to, by their bus names; a store that is not running yet
    // but can be started by the bus counts (it may be slow to answer the first time).
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr)
        return false;
    const QStringList stores = {
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
        QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd")};
    QStringList available = bus.interface()->registeredServiceNames().value();
    available += bus.interface()->activatableServiceNames().value();
    return std::any_of(stores.cbegin(), stores.cend(),
                       [&](const QString& name) { return available.contains(name); });
#else
    // Windows and macOS always have theirs.
    return true;
#endif
}

QCoro::Task<CredentialStore::Answer>
KeychainCredentialStore::read(QString name, std::chrono::milliseconds timeout) {
    auto* job = new QKeychain::ReadPasswordJob(_serviceName);
    job->setKey(name);
    auto answering = finishedInTime(job, timeout);
    const bool answered = co_await answering;
    if (!answered)
        co_return Answer{
            Outcome::Failed, {}, QStringLiteral("the credential store did not answer")};
    if (job->error() == QKeychain::NoError)
        co_return Answer{Outcome::Found, job->binaryData(), {}};
    if (job->error() == QKeychain::EntryNotFound)
        co_return Answer{Outcome::NotFound, {}, job->errorString()};
    if (job->error() == QKeychain::NoBackendAvailable)
        co_return Answer{Outcome::NoStore, {}, job->errorString()};
    co_return Answer{Outcome::Failed, {}, job->errorString()};
}

QCoro::Task<CredentialStore::Answer>
KeychainCredentialStore::write(QString name, QByteArray secret, std::chrono::milliseconds timeout) {
    auto* job = new QKeychain::WritePasswordJob(_serviceName);
    job->setKey(name);
    job->setBinaryData(secret);
    auto answering = finishedInTime(job, timeout);
    const bool answered = co_await answering;
    if (!answered)
        co_return Answer{
            Outcome::Failed, {}, QStringLiteral("the credential store did not answer")};
    if (job->error() == QKeychain::NoError)
        co_return Answer{Outcome::Found, {}, {}};
    if (job->error() == QKeychain::NoBackendAvailable)
        co_return Answer{Outcome::NoStore, {}, job->errorString()};
    co_return Answer{Outcome::Failed, {}, job->errorString()};
}

} // namespace keywell

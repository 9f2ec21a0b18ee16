#include "platform/keychain_credential_store.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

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
    co_return Answer{Outcome::Failed, {}, job->errorString()};
}

} // namespace keywell

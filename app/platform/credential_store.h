#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <chrono>

namespace keywell {

// The operating system's credential store, as far as the secure box needs it: one secret per name.
// Every call gives up after its time-out, so a store that never answers cannot hang the app.
class CredentialStore {
public:
    enum class Outcome {
        Found,    // read: the secret is in `secret`; write: stored
        NotFound, // read only: the store answered that there is no such entry
        NoStore,  // there turned out to be no store to ask on this system
        Failed,   // refused, timed out or any other error (see `error`)
    };
    struct Answer {
        Outcome outcome = Outcome::Failed;
        QByteArray secret;
        QString error;
    };

    virtual ~CredentialStore() = default;
    // Whether this system has a credential store at all (on Linux: a Secret Service or KWallet
    // on the session bus, running or startable). Answers at once, without asking the store.
    virtual bool exists() const = 0;
    virtual QCoro::Task<Answer> read(QString name, std::chrono::milliseconds timeout) = 0;
    virtual QCoro::Task<Answer> write(QString name, QByteArray secret,
                                      std::chrono::milliseconds timeout) = 0;
};

} // namespace keywell

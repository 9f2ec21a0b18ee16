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
        Failed,   // no store, refused, timed out or any other error (see `error`)
    };
    struct Answer {
        Outcome outcome = Outcome::Failed;
        QByteArray secret;
        QString error;
    };

    virtual ~CredentialStore() = default;
    virtual QCoro::Task<Answer> read(QString name, std::chrono::milliseconds timeout) = 0;
    virtual QCoro::Task<Answer> write(QString name, QByteArray secret,
                                      std::chrono::milliseconds timeout) = 0;
};

} // namespace keywell

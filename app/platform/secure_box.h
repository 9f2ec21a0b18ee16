#pragma once

#include "platform/shared_instance.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

namespace keywell {

// A failure of the secure store itself (unreadable, unwritable, sealed value that fails to open).
class SecureBoxError : public std::runtime_error {
public:
    enum class Kind {
        Failed,     // the store could not be reached, read or written (worth trying again)
        Unopenable, // a stored value is there but does not open under the key held now (damaged)
        KeyMissing, // the key the stored values are sealed with is gone; none is made in its place
        StoreUnavailable, // the credential store that holds the key cannot be asked now
    };
    explicit SecureBoxError(const std::string& what, Kind kind = Kind::Failed)
        : std::runtime_error(what), _kind(kind) {}
    Kind kind() const { return _kind; }

private:
    Kind _kind;
};

// The app's single door to the secure key-value store. Every operation is asynchronous and
// throws SecureBoxError on a store failure.
class SecureBox : public SharedInstance<SecureBox> {
public:
    virtual ~SecureBox() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Absent keys are no error.
    virtual QCoro::Task<void> remove(QString key) = 0;
    virtual QCoro::Task<void> removeAll() = 0;

    // The key's last good copy: the value it held before its latest write, when the box keeps
    // one and it opens; none otherwise.
    virtual QCoro::Task<std::optional<QString>> readPrevious(QString key);
    // Puts the last good copy back as the key's value; the value it replaces (damaged) is set
    // aside, never deleted. Throws when there is no last good copy that opens.
    virtual QCoro::Task<void> restorePrevious(QString key);

    // The shared box made on first use: a KeystoreBox in the per-user data folder.
    static std::unique_ptr<SecureBox> makeDefault();
};

} // namespace keywell

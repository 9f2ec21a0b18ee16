#pragma once

#include "platform/shared_instance.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace keywell {

// The preferences store: text and whole-number values by key. Synchronous; backed by an INI file
// in the per-user configuration folder.
class Preferences : public SharedInstance<Preferences> {
public:
    virtual ~Preferences() = default;

    virtual std::optional<QString> text(const QString& key) const = 0;
    virtual std::optional<qint64> integer(const QString& key) const = 0;
    // The changes give whether they were stored; one that was not leaves the store as it was.
    virtual bool setText(const QString& key, const QString& value) = 0;
    virtual bool setInteger(const QString& key, qint64 value) = 0;
    virtual bool remove(const QString& key) = 0;
    virtual QStringList keys() const = 0;

    // The shared store made on first use: settings.ini in the settings folder.
    static std::unique_ptr<Preferences> makeDefault();
};

} // namespace keywell

#pragma once

#include "platform/preferences.h"

#include <QMap>
#include <QVariant>
#include <memory>

namespace keywell::test {

// An in-memory preferences store for tests.
class MemoryPreferences final : public Preferences {
public:
    std::optional<QString> text(const QString& key) const override {
        if (!values.contains(key))
            return std::nullopt;
        return values.value(key).toString();
    }
    std::optional<qint64> integer(const QString& key) const override {
        if (!values.contains(key))
            return std::nullopt;
        bool ok = false;
        const qint64 value = values.value(key).toLongLong(&ok);
        return ok ? std::optional<qint64>(value) : std::nullopt;
    }
    bool setText(const QString& key, const QString& value) override {
        if (failWrites)
            return false;
        values.insert(key, value);
        return true;
    }
    bool setInteger(const QString& key, qint64 value) override {
        if (failWrites)
            return false;
        values.insert(key, value);
        return true;
    }
    bool remove(const QString& key) override {
        if (failWrites)
            return false;
        values.remove(key);
        return true;
    }
    QStringList keys() const override { return values.keys(); }

    QMap<QString, QVariant> values;
    // Every change fails and changes nothing, as on a full disk.
    bool failWrites = false;
};

// A fresh in-memory store in place of the application's preferences while the guard lives.
using ScopedMemoryPreferences = ScopedInstance<MemoryPreferences>;

} // namespace keywell::test

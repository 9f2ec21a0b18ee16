#pragma once

#include "platform/preferences.h"

#include <QSettings>

namespace keywell {

// Preferences in an INI file (QSettings). Each change is written to the file at once.
//
// QSettings reads "/" in a key as a group separator and folds case on some systems, so keys are
// stored in an escaped form: lower-case letters, digits, ".", "_" and "-" as themselves, every
// other UTF-8 byte as "~" and two hex digits. Any key therefore comes back from keys() exactly
// as it was given. Entries written by others in another form are ignored.
class IniPreferences final : public Preferences {
public:
    explicit IniPreferences(const QString& filePath);

    std::optional<QString> text(const QString& key) const override;
    // The value when it is a whole decimal number (as setInteger writes it), otherwise none.
    std::optional<qint64> integer(const QString& key) const override;
    void setText(const QString& key, const QString& value) override;
    void setInteger(const QString& key, qint64 value) override;
    void remove(const QString& key) override;
    QStringList keys() const override;

    // Whether the last write reached the file. A failed write stays in memory for this run and
    // is tried again with the next change.
    bool lastWriteSucceeded() const { return _lastWriteSucceeded; }

private:
    void save();

    mutable QSettings _settings;
    bool _lastWriteSucceeded = true;
};

} // namespace keywell

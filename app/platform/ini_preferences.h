#pragma once

#include "platform/preferences.h"

#include <QMap>
#include <QStringList>

namespace keywell {

// Preferences in an INI file that QSettings reads and writes (the form of earlier versions). The
// file is read once; each change writes it whole through the durable writer, owner-only (0600)
// in an owner-only folder (0700). A change that cannot be written is undone in memory and
// reported (false), so what is read is always what the file holds.
//
// QSettings reads "/" in a key as a group separator and folds case on some systems, so keys are
// stored in an escaped form: lower-case letters, digits, ".", "_" and "-" as themselves, every
// other UTF-8 byte as "~" and two hex digits. Any key therefore comes back from keys() exactly
// as it was given. Entries written by others in another form are ignored, and written back as
// they were.
class IniPreferences final : public Preferences {
public:
    explicit IniPreferences(const QString& filePath);

    std::optional<QString> text(const QString& key) const override;
    // The value when it is a whole decimal number (as setInteger writes it), otherwise none.
    std::optional<qint64> integer(const QString& key) const override;
    bool setText(const QString& key, const QString& value) override;
    bool setInteger(const QString& key, qint64 value) override;
    bool remove(const QString& key) override;
    QStringList keys() const override;

    // Whether the last change reached the file.
    bool lastWriteSucceeded() const { return _lastWriteSucceeded; }

private:
    void _load();
    bool _save(const QMap<QString, QString>& values);

    QString _path;
    // Values by their escaped key, as the file holds them.
    QMap<QString, QString> _values;
    // Lines of the file this store does not read (other groups, other key forms), kept as they
    // are: "[General]" entries first, then whole other groups.
    QStringList _keptEntries;
    QStringList _keptGroups;
    bool _lastWriteSucceeded = true;
};

} // namespace keywell

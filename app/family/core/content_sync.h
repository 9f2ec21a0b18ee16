#pragma once

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace keywell {

// Raised by 1 after each content sync that stored at least one file.
class OlvaContentVersion final : public QObject {
    Q_OBJECT
public:
    int value() const { return _value; }
    void raise();

signals:
    void changed();

private:
    int _value = 0;
};

OlvaContentVersion& olvaContentVersion();

// The folder content files are kept in: the per-user data folder + "olva_content".
QString olvaContentFolder();

// The names of the manifest's files to download, in manifest order: those whose "v" is above
// both build and the stored version, and whose "min_build" build reaches, compared as numbers
// (a fraction counts). None when a "v" or "min_build" is present but not a number (the whole
// sync stops then).
std::optional<QStringList> olvaContentToFetch(const nlohmann::ordered_json& manifest,
                                              const QMap<QString, qint64>& stored, qint64 build);

// True when name may be stored under the content folder: relative, no "\" or NUL, no drive
// letter, and no empty, "." or ".." part.
bool olvaContentNameContained(const QString& name);

// This run's one content sync (the first call starts it; later calls share it): the number of
// files stored.
QCoro::Task<int> refreshOlvaContent();

// One sync from base (the app's content folder on the web service) into folder, with the versions
// kept under "olva.content.versions".
QCoro::Task<int> _refresh(QString base, QString folder);

} // namespace keywell

#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

namespace keywell {

class Preferences;

// The current app language: a change-notifying value, "en" until initI18n or setLang says
// otherwise. Its value is always a code of languages().
class AppLanguage final : public QObject {
    Q_OBJECT
public:
    QString value() const { return _value; }
    // Notifies only when the value changes.
    void set(const QString& code);

signals:
    void changed();

private:
    QString _value = QStringLiteral("en");
};

AppLanguage& appLang();

// Language code -> (English text -> translation).
using TranslationCatalog = QHash<QString, QHash<QString, QString>>;

// The translation of an English text into the current language; the text itself when the
// language is English, the text is empty or the catalog lacks it.
QString t(const QString& text);

// Takes the catalog asset and the stored language, once at start. Never fails. The asset is read
// when a language other than English is first needed, and only that language's table is kept,
// so an English start parses nothing.
QCoro::Task<void> initI18n();
// The same from a chosen asset and preferences store.
QCoro::Task<void> initI18n(QString assetPath, Preferences* preferences);

// Stores code and makes it current at once (an unlisted code means "en"); false, changing
// nothing, when it cannot be stored.
QCoro::Task<bool> setLang(QString code);
QCoro::Task<bool> setLang(QString code, Preferences* preferences);

// The catalog read from a JSON text; empty when any part of it is malformed.
TranslationCatalog parseCatalog(const QByteArray& json);

inline const QString catalogAssetPath = QStringLiteral(":/assets/i18n.json");

} // namespace keywell

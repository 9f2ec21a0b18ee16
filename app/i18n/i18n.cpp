#include "i18n.h"

#include "i18n/languages.h"
#include "platform/preferences.h"

#include <QFile>
#include <QMutex>
#include <nlohmann/json.hpp>

namespace keywell {

namespace {

const QString languageKey = QStringLiteral("app_lang");

// The asset initI18n was given, and the tables of the languages read from it so far.
struct LoadedCatalog {
    QMutex mutex;
    QString assetPath;
    TranslationCatalog tables;
};

LoadedCatalog& catalog() {
    static LoadedCatalog instance;
    return instance;
}

// One language's table from the asset (empty when the asset is missing or malformed).
QHash<QString, QString> readTable(const QString& assetPath, const QString& language) {
    QFile asset(assetPath);
    if (assetPath.isEmpty() || !asset.open(QIODevice::ReadOnly))
        return {};
    return parseCatalog(asset.readAll()).value(language);
}

QString textForm(const nlohmann::json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

} // namespace

void AppLanguage::set(const QString& code) {
    if (code == _value)
        return;
    _value = code;
    emit changed();
}

AppLanguage& appLang() {
    static AppLanguage instance;
    return instance;
}

QString t(const QString& text) {
    const QString& language = appLang().value();
    if (language == QLatin1String("en") || text.isEmpty())
        return text;
    LoadedCatalog& loaded = catalog();
    const QMutexLocker lock(&loaded.mutex);
    auto table = loaded.tables.constFind(language);
    if (table == loaded.tables.constEnd())
        table = loaded.tables.insert(language, readTable(loaded.assetPath, language));
    return table->value(text, text);
}

TranslationCatalog parseCatalog(const QByteArray& json) {
    const auto document = nlohmann::json::parse(json.constBegin(), json.constEnd(), nullptr,
                                                /*allow_exceptions=*/false);
    if (!document.is_object())
        return {};
    TranslationCatalog result;
    for (const auto& [code, entries] : document.items()) {
        if (!entries.is_object())
            return {};
        QHash<QString, QString> table;
        for (const auto& [source, translation] : entries.items())
            table.insert(QString::fromStdString(source), textForm(translation));
        result.insert(QString::fromStdString(code), table);
    }
    return result;
}

QCoro::Task<void> initI18n(QString assetPath, Preferences* preferences) {
    {
        LoadedCatalog& loaded = catalog();
        const QMutexLocker lock(&loaded.mutex);
        loaded.assetPath = assetPath;
        loaded.tables.clear();
    }
    if (preferences == nullptr)
        co_return;
    try {
        const std::optional<QString> stored = preferences->text(languageKey);
        if (stored && isLanguageCode(*stored))
            appLang().set(*stored);
    } catch (...) {
        // An unreadable store leaves English current.
    }
    co_return;
}

QCoro::Task<bool> setLang(QString code, Preferences* preferences) {
    const QString chosen = isLanguageCode(code) ? code : QStringLiteral("en");
    bool stored = preferences == nullptr;
    if (preferences != nullptr) {
        try {
            stored = preferences->setText(languageKey, chosen);
        } catch (...) {
            stored = false;
        }
    }
    // A choice that cannot be stored changes nothing, as every other change that fails: the
    // next start would show another language than the one on screen.
    if (stored)
        appLang().set(chosen);
    co_return stored;
}

} // namespace keywell

#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <array>
#include <span>

namespace keywell {

struct OlvaApp;

// The languages of the family texts' own table, in its column order. The other app languages
// ("en", "sa", "mai", "kok", "doi") have no column and read the main catalogue through t.
inline constexpr std::array<const char*, 12> linkTextLanguages = {
    "hi", "mr", "bn", "te", "ta", "gu", "kn", "ml", "pa", "or", "as", "ne"};

// One row: an English source text exactly as the family screens write it and its translation
// in each column of linkTextLanguages (UTF-8). "TAVERO" stays in Latin letters.
struct LinkTextRow {
    const char* english;
    std::array<const char*, 12> translations;
};

// The family screens' built-in translations: compiled in, never loaded or changed at run time,
// so the family pages read the same in every app of the family.
std::span<const LinkTextRow> linkTextTable();

// An English text of a family screen in the current app language: the table's entry for the
// language's column, else what t gives.
QString rt(const QString& text);

// A family app's description in the current app language: its non-empty "about_t" entry for
// the language, else rt of its English "about".
QString olvaAbout(const OlvaApp& app);

// The English label of each profile key, in the order of the profile keys.
const QList<QPair<QString, QString>>& profileFieldLabels();

// A profile key's label in the current app language: its English label (the key itself when it
// has none) looked up as rt does.
QString olvaProfileLabel(const QString& key);

} // namespace keywell

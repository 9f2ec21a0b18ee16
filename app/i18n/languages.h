#pragma once

#include <QString>
#include <array>

namespace keywell {

struct Language {
    const char* code;
    QString name; // in its own script
};

// The accepted languages, in the order the picker shows them. Only the first
// offeredLanguageCount are offered; the rest are accepted from storage or setLang.
const std::array<Language, 17>& languages();
inline constexpr int offeredLanguageCount = 13;

bool isLanguageCode(const QString& code);

} // namespace keywell

#include "languages.h"

namespace keywell {

const std::array<Language, 17>& languages() {
    // Code points spelled out: the Odia and Assamese names use a consonant followed by a
    // separate nukta, never the precomposed letters.
    static const std::array<Language, 17> table{{
        {"en", QStringLiteral("English")},                                     // English
        {"hi", QStringLiteral(u"\u0939\u093F\u0902\u0926\u0940")},             // हिंदी
        {"mr", QStringLiteral(u"\u092E\u0930\u093E\u0920\u0940")},             // मराठी
        {"bn", QStringLiteral(u"\u09AC\u09BE\u0982\u09B2\u09BE")},             // বাংলা
        {"te", QStringLiteral(u"\u0C24\u0C46\u0C32\u0C41\u0C17\u0C41")},       // తెలుగు
        {"ta", QStringLiteral(u"\u0BA4\u0BAE\u0BBF\u0BB4\u0BCD")},             // தமிழ்
        {"gu", QStringLiteral(u"\u0A97\u0AC1\u0A9C\u0AB0\u0ABE\u0AA4\u0AC0")}, // ગુજરાતી
        {"kn", QStringLiteral(u"\u0C95\u0CA8\u0CCD\u0CA8\u0CA1")},             // ಕನ್ನಡ
        {"ml", QStringLiteral(u"\u0D2E\u0D32\u0D2F\u0D3E\u0D33\u0D02")},       // മലയാളം
        {"pa", QStringLiteral(u"\u0A2A\u0A70\u0A1C\u0A3E\u0A2C\u0A40")},       // ਪੰਜਾਬੀ
        {"or", QStringLiteral(u"\u0B13\u0B21\u0B3C\u0B3F\u0B06")},             // ଓଡ଼ିଆ
        {"as", QStringLiteral(u"\u0985\u09B8\u09AE\u09C0\u09AF\u09BC\u09BE")}, // অসমীয়া
        {"ne", QStringLiteral(u"\u0928\u0947\u092A\u093E\u0932\u0940")},       // नेपाली
        {"sa", QStringLiteral(u"\u0938\u0902\u0938\u094D\u0915\u0943\u0924\u092E\u094D")}, // संस्कृतम्
        {"mai", QStringLiteral(u"\u092E\u0948\u0925\u093F\u0932\u0940")}, // मैथिली
        {"kok", QStringLiteral(u"\u0915\u094B\u0902\u0915\u0923\u0940")}, // कोंकणी
        {"doi", QStringLiteral(u"\u0921\u094B\u0917\u0930\u0940")},       // डोगरी
    }};
    return table;
}

bool isLanguageCode(const QString& code) {
    for (const Language& language : languages()) {
        if (code == QLatin1String(language.code))
            return true;
    }
    return false;
}

} // namespace keywell

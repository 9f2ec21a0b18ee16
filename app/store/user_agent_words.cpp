#include "store/user_agent_words.h"

#include <array>
#include <utility>

namespace keywell {

namespace {

constexpr qsizetype kReadLimit = 512;
constexpr qsizetype kShortenedLimit = 60;

struct Sign {
    const char* token; // as it stands in the agent text
    const char* name;  // the word shown
};

// Order matters: Chromium-based browsers also name "Chrome" and "Safari", Chrome names "Safari",
// and iOS agents say "like Mac OS X".
constexpr std::array browsers{
    Sign{"EdgA/", "Edge"},
    Sign{"EdgiOS/", "Edge"},
    Sign{"Edg/", "Edge"},
    Sign{"Edge/", "Edge"},
    Sign{"OPR/", "Opera"},
    Sign{"OPiOS/", "Opera"},
    Sign{"Opera", "Opera"},
    Sign{"SamsungBrowser/", "Samsung Internet"},
    Sign{"Vivaldi/", "Vivaldi"},
    Sign{"YaBrowser/", "Yandex Browser"},
    Sign{"FxiOS/", "Firefox"},
    Sign{"Firefox", "Firefox"},
    Sign{"CriOS/", "Chrome"},
    Sign{"Chromium", "Chromium"},
    Sign{"Chrome", "Chrome"},
    Sign{"Trident/", "Internet Explorer"},
    Sign{"MSIE ", "Internet Explorer"},
    Sign{"Safari", "Safari"},
};

constexpr std::array systems{
    Sign{"Windows", "Windows"}, Sign{"iPhone", "iOS"},   Sign{"iPad", "iPadOS"},
    Sign{"iPod", "iOS"},        Sign{"iOS", "iOS"},      Sign{"Android", "Android"},
    Sign{"CrOS", "ChromeOS"},   Sign{"Mac OS", "macOS"}, Sign{"Macintosh", "macOS"},
    Sign{"macOS", "macOS"},     Sign{"Linux", "Linux"},  Sign{"Ubuntu", "Linux"},
    Sign{"FreeBSD", "FreeBSD"},
};

template <std::size_t N> QString firstFound(QStringView text, const std::array<Sign, N>& signs) {
    for (const Sign& sign : signs) {
        if (text.contains(QLatin1String(sign.token)))
            return QString::fromLatin1(sign.name);
    }
    return {};
}

// One line of printable text: control and formatting characters (line breaks, direction
// overrides) become spaces, runs of spaces one.
QString oneLine(QStringView text) {
    QString line;
    line.reserve(text.size());
    bool space = false;
    for (const QChar c : text) {
        const bool blank = c.isSpace() || c.category() == QChar::Other_Control ||
                           c.category() == QChar::Other_Format;
        if (blank) {
            space = !line.isEmpty();
            continue;
        }
        if (space)
            line += QLatin1Char(' ');
        space = false;
        line += c;
    }
    return line;
}

} // namespace

UserAgentWords describeUserAgent(QStringView agent) {
    const QStringView read = agent.left(kReadLimit);
    UserAgentWords words;
    words.browser = firstFound(read, browsers);
    words.system = firstFound(read, systems);
    words.shortened = oneLine(read);
    if (words.shortened.size() > kShortenedLimit) {
        qsizetype cut = kShortenedLimit - 1;
        if (words.shortened.at(cut - 1).isHighSurrogate())
            --cut; // never half a character
        words.shortened = words.shortened.left(cut).trimmed() + QChar(0x2026);
    }
    return words;
}

} // namespace keywell

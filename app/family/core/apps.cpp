/*
 * Holds the built-in app catalogue and its sections, and groups apps by section for display. The
 * app list is built once from a fixed table on first use, deriving scheme, package and web folder
 * from each id, and lookups by id return pointers into that lasting list. The section list decides
 * both which section ids are known and the order of the groups.
 */
#include "family/core/apps.h"

#include "platform/service_address.h"

namespace keywell {

namespace {

// One table row as UTF-8 literals; the derived fields are not stored.
struct BuiltinRow {
    const char* id;
    const char* name;
    const char* emoji;
    const char* about;
    const char* section;
};

// Scheme "olva" + id, package "com.tavero." + id and web folder id, for every row.
const BuiltinRow builtinRows[] = {
    {"notes", "TAVERO Notes", "📝", "Quick notes and checklists that stay on your device.",
     "general"},
    {"scan", "TAVERO Scan", "📄", "Scan paper documents into clear PDFs.", "general"},
    {"calc", "TAVERO Calculator", "🧮",
     "A calculator for everyday sums, percentages and loan EMIs.", "general"},
    {"weather", "TAVERO Weather", "🌦️", "Today's weather and rain alerts for your town.",
     "general"},
    {"chat", "TAVERO Chat", "💬", "Private messages and group chats with your contacts.", "social"},
    {"mail", "TAVERO Mail", "✉️", "One simple inbox for all your email accounts.", "social"},
    {"photos", "TAVERO Photos", "🖼️", "Keep, sort and share your photos and albums.",
     "social"},
    {"meet", "TAVERO Meet", "📹", "Video calls with family and friends in one tap.", "social"},
    {"khata", "TAVERO Khata", "📒", "Record credit given and taken, and send payment reminders.",
     "business"},
    {"stock", "TAVERO Stock", "📦", "Track the stock in your shop and know what to reorder.",
     "business"},
    {"billing", "TAVERO Billing", "🧾", "Make GST bills and share them with your customers.",
     "business"},
    {"books", "TAVERO Books", "📊", "Daily sales, expenses and profit in simple books.", "business"},
    {"kundli", "TAVERO Kundli", "🪐", "Birth charts, planet positions and your daily horoscope.",
     "occult"},
    {"numerology", "TAVERO Numerology", "🔢",
     "Lucky numbers from your name, birth date and vehicle number.", "occult"},
    {"tarot", "TAVERO Tarot", "🃏", "Tarot spreads with clear card meanings.", "occult"},
    {"panchang", "TAVERO Panchang", "📅", "Daily tithi, nakshatra and auspicious times.", "occult"},
    {"vaastu", "TAVERO Vaastu", "🏠", "Check your home's plan and directions against Vaastu.",
     "vaastu"},
    {"compass", "TAVERO Compass", "🧭",
     "A precise compass that records your plot's bearing and facing.", "vaastu"},
    {"plot", "TAVERO Plot", "📐", "Draw your plot to scale and plan the rooms on it.", "vaastu"},
    {"colours", "TAVERO Colours", "🎨", "Room colours and placements that suit each direction.",
     "vaastu"},
    {"authenticator", "TAVERO Authenticator", "🔐",
     "Two-step sign-in codes and one-tap sign-in approvals.", "general"},
};

// Each row's id feeds three derived fields: for "notes" the scheme and the package name are their
// fixed prefixes followed by "notes", and the web folder is "notes" itself.
QList<OlvaApp> makeBuiltins() {
    QList<OlvaApp> apps;
    for (const BuiltinRow& row : builtinRows) {
        OlvaApp app;
        app.id = QString::fromUtf8(row.id);
        app.name = QString::fromUtf8(row.name);
        app.emoji = QString::fromUtf8(row.emoji);
        app.scheme = QStringLiteral("olva") + app.id;
        app.package = QStringLiteral("com.tavero.") + app.id;
        app.web = app.id;
        app.about = QString::fromUtf8(row.about);
        app.section = QString::fromUtf8(row.section);
        apps.append(app);
    }
    return apps;
}

} // namespace

// serviceBaseUrl() plus "/static/", the web folder and a trailing slash: folder "notes" gives the
// base followed by "/static/notes/".
QString OlvaApp::webUrl() const {
    return serviceBaseUrl() + QStringLiteral("/static/") + web + QLatin1Char('/');
}

const QList<OlvaSection>& olvaSections() {
    // Built once on first call; the order here is the order of olvaBySection's groups.
    static const QList<OlvaSection> sections = {
        {"general", "🌐", "General purpose apps", "Everyday apps for everyone."},
        {"social", "💬", "Social & communication",
         "Chat, mail, photos and videos with the people you know."},
        {"business", "💼", "Business apps",
         "Run a shop or a trade — credit, stock, sales and books."},
        {"occult", "🔮", "Specialised: Astrology & occult",
         "Expert tools for astrologers, numerologists and readers — and for their clients."},
        {"vaastu", "🧭", "Specialised: Vaastu & home",
         "Expert tools for Vaastu consultants, architects and home owners."},
    };
    return sections;
}

const QList<OlvaApp>& builtinOlvaApps() {
    // A function-local static, built on first call and kept for the program's life, so pointers
    // from builtinOlvaApp stay valid.
    static const QList<OlvaApp> apps = makeBuiltins();
    return apps;
}

// Linear search over the built-in list; none for an unknown id.
const OlvaApp* builtinOlvaApp(const QString& id) {
    for (const OlvaApp& app : builtinOlvaApps()) {
        if (app.id == id)
            return &app;
    }
    return nullptr;
}

// A known section is kept; otherwise the built-in app's own section is used, and "general" for an
// app that is not built in. Example: ("kundli", "misc") gives "occult".
QString _sectionOf(const QString& id, const QString& section) {
    for (const OlvaSection& known : olvaSections()) {
        if (known.id == section)
            return section;
    }
    if (const OlvaApp* builtin = builtinOlvaApp(id))
        return builtin->section;
    return QStringLiteral("general");
}

// Apps whose section is not in olvaSections appear in no group, and sections with no apps are left
// out; within a group, apps keep their input order.
QList<QPair<OlvaSection, QList<OlvaApp>>> olvaBySection(const QList<OlvaApp>& apps) {
    QList<QPair<OlvaSection, QList<OlvaApp>>> groups;
    for (const OlvaSection& section : olvaSections()) {
        QList<OlvaApp> members;
        for (const OlvaApp& app : apps) {
            if (app.section == section.id)
                members.append(app);
        }
        if (!members.isEmpty())
            groups.append({section, members});
    }
    return groups;
}

} // namespace keywell

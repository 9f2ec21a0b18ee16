#pragma once

#include <QString>
#include <QStringView>

namespace keywell {

// What a sign-in's user-agent text says in words a person knows: the browser and the system.
struct UserAgentWords {
    QString browser;   // "Firefox", "Chrome", "Edge", "Safari", "Opera" ...; empty when unknown
    QString system;    // "Linux", "Windows", "macOS", "Android", "iOS" ...; empty when unknown
    QString shortened; // the text itself, one line, control characters gone, at most 60 characters
};

// Reads at most the first 512 characters, so hostile text costs little whatever its length.
UserAgentWords describeUserAgent(QStringView agent);

} // namespace keywell

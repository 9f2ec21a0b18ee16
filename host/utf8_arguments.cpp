/*
 * Converts the program's arguments to UTF-8, skipping the first and turning any argument that is
 * too long or has a broken surrogate pair into an empty byte array.
 */
#include "utf8_arguments.h"

namespace keywell::host {

namespace {

// True when each high surrogate is directly followed by a low one and no low surrogate stands
// alone; a high surrogate as the last unit fails.
bool wellFormed(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

} // namespace

QList<QByteArray> utf8Arguments(const QStringList& arguments) {
    QList<QByteArray> result;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.size() > maxArgumentUnits || !wellFormed(argument))
            result.append(QByteArray(""));
        else
            result.append(argument.toUtf8());
    }
    return result;
}

} // namespace keywell::host

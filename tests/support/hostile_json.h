#pragma once

#include <QByteArray>
#include <QList>

namespace keywell::test {

// A document an attacker can make small and cheap, that once crashed or stalled the readers:
// nesting that overflows the stack when copied or printed, or many members that a reader looks
// up one by one.
struct HostileDocument {
    const char* name;
    QByteArray text;
};

inline QByteArray repeated(const char* piece, int times) {
    return QByteArray(piece).repeated(times);
}

// `wrap` is put around each document as a prefix and suffix, so that the hostile part can sit
// inside an object the reader expects ("{" + document + "}").
inline QList<HostileDocument> hostileDocuments(int depth = 100'000, int members = 200'000) {
    QByteArray wide = "{";
    for (int i = 0; i < members; ++i)
        wide += (i ? ",\"" : "\"") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    wide += "}";
    return {
        {"deep arrays", repeated("[", depth) + repeated("]", depth)},
        {"deep objects", repeated("{\"a\":", depth) + "1" + repeated("}", depth)},
        {"deep value then a member",
         "{\"a\":" + repeated("[", depth) + repeated("]", depth) + ",\"b\":1}"},
        {"many members", wide},
    };
}

} // namespace keywell::test

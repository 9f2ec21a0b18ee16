#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace keywell::wire {

// One field of a Protocol Buffers message level.
struct Field {
    quint64 number = 0;
    quint64 value = 0;                   // the varint; 0 for a length-delimited field
    std::optional<QByteArrayView> bytes; // a view into the input for a length-delimited field

    bool operator==(const Field&) const = default;
};

// The fields of one message level, in order. Varint (0) and length-delimited (2) fields are
// listed; 64-bit (1) and 32-bit (5) fields are skipped; a group or invalid wire type (3, 4, 6, 7)
// or a length running past the end stops the reading, keeping what came before. Varint groups
// past bit 63 are dropped. Never fails and never recurses: the caller decides which fields hold
// inner messages. The views point into `message`, which must outlive them.
std::vector<Field> fields(QByteArrayView message);

} // namespace keywell::wire

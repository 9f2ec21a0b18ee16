// wire::fields on any bytes: never reads outside the input and never loops.
#include "engine/wire_fields.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace keywell;
    const QByteArrayView message(data, static_cast<qsizetype>(size));
    const std::vector<wire::Field> fields = wire::fields(message);
    if (fields.size() > size)
        __builtin_trap(); // every field takes at least one byte
    qsizetype previousEnd = 0;
    for (const wire::Field& field : fields) {
        if (!field.bytes)
            continue;
        const qsizetype start = field.bytes->data() - message.data();
        if (start < previousEnd || start + field.bytes->size() > message.size())
            __builtin_trap(); // views are in order and inside the input
        if (field.value != 0)
            __builtin_trap();
        previousEnd = start + field.bytes->size();
    }
    return 0;
}

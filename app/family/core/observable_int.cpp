/*
 * Holds one int and emits changed() only when set receives a different value.
 */
#include "family/core/observable_int.h"

namespace keywell {

void ObservableInt::set(int value) {
    if (value == _value)
        return;
    _value = value;
    emit changed();
}

} // namespace keywell

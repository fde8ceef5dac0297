// Reading the host's variants and writing a method's result code.
#ifndef ORVEL_PLATFORM_VARIANT_H
#define ORVEL_PLATFORM_VARIANT_H

#include <stdint.h>

#include "platform/host_api.h"

// A new[] copy of a string variant with its terminator, in target (whose old
// text is released first); false, with target null, for any other type.
bool FromHostString(const tVariant* variant, WCHAR_T*& target);

// Writes a scale method's result code: all bytes cleared, then an I4.
void SetScaleResult(tVariant* result, int32_t code);

// Number arguments: read from the value without looking at the type tag.
inline uint16_t Low16(const tVariant& v) { return static_cast<uint16_t>(v.lVal); }

#endif

// Reading the host's variants and writing a method's result code.
#ifndef ORVEL_PLATFORM_VARIANT_H
#define ORVEL_PLATFORM_VARIANT_H

#include <stdint.h>
#include <time.h>

#include "platform/host_api.h"

// A new[] copy of a string variant with its terminator, in target (whose old
// text is released first); false, with target null, for any other type.
bool FromHostString(const tVariant* variant, WCHAR_T*& target);

// Writes a scale method's result code: all bytes cleared, then an I4.
void SetScaleResult(tVariant* result, int32_t code);

// A number as the host passes it: each integer type by its own width and
// sign, VTYPE_R4 and VTYPE_R8 by their integer part (truncated toward zero),
// VTYPE_EMPTY (an argument left out) as 0. False for any other type (text,
// date, boolean, ...), for NaN and infinity, and for a whole part of 2^63 or
// more either way.
bool ReadWholeNumber(const tVariant& v, int64_t& out);

// A 32-bit number argument: any whole value from -2^31 to 2^32 - 1, kept as
// its low 32 bits.
bool ReadNumber32(const tVariant& v, uint32_t& out);
// A 16-bit number argument: the low 16 bits of any whole value.
bool ReadNumber16(const tVariant& v, uint16_t& out);
// A number property: a numeric type whose value is a whole number from -2^31
// to 2^31 - 1; a fraction, a larger number or VTYPE_EMPTY is refused.
bool ReadWholeInt32(const tVariant& v, int32_t& out);

// A date: VTYPE_TM as it is, or VTYPE_DATE (days since 30 December 1899,
// the time of day as the fraction) rounded to the nearest second, for the
// years 1 to 9999. False for anything else.
bool ReadDate(const tVariant& v, tm& out);

#endif

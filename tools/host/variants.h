// orvel-host's values to and from the host's variants, and shown.
#ifndef ORVEL_TOOLS_HOST_VARIANTS_H
#define ORVEL_TOOLS_HOST_VARIANTS_H

#include <string>

#include "platform/host_api.h"
#include "tools/host/script.h"

namespace host {

// Value to the host's variant; strings point into storage, which must
// outlive the variant. Variables must be resolved before.
void ToVariant(const Value& v, tVariant* out, std::u16string* storage);
// Variant to a value; false for a type the host does not show.
bool FromVariant(const tVariant& v, Value* out);
// Readable form of a value: 12, "text", Истина, '20120304050607'.
std::string ShowValue(const Value& v);

}  // namespace host

#endif

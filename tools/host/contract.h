// The component's contract as orvel-host reads it: the names of its methods
// and properties, argument kinds and widths all come from the component's
// own tables (addin/contract.h).
#ifndef ORVEL_TOOLS_HOST_CONTRACT_H
#define ORVEL_TOOLS_HOST_CONTRACT_H

#include <stddef.h>

#include <string>

#include "addin/contract.h"
#include "tools/host/numbers.h"

namespace host {

// The method's and the property's alias-0 names in UTF-8.
std::string MethodName(MethIndex m);
std::string PropName(PropIndex p);
// The row of the method of this alias-0 or alias-1 name (UTF-8), or null.
const MethodDef* FindMethodDef(const std::string& name);
// The number rule of an argument; false for one that is no number.
bool NumberRuleFor(const ArgDef& a, NumberRule* rule);
// The most bytes a text argument takes on the wire: its field less the
// terminator.
size_t TextMost(const ArgDef& a);

}  // namespace host

#endif

#include "tools/host/contract.h"

#include "tools/host/text.h"

namespace host {

std::string MethodName(MethIndex m) {
    return Utf16ToUtf8(reinterpret_cast<const char16_t*>(kMethods[m].names[0]));
}

std::string PropName(PropIndex p) {
    return Utf16ToUtf8(reinterpret_cast<const char16_t*>(kProperties[p].names[0]));
}

const MethodDef* FindMethodDef(const std::string& name) {
    for (const MethodDef& m : kMethods)
        for (const WCHAR_T* alias : m.names)
            if (name == Utf16ToUtf8(reinterpret_cast<const char16_t*>(alias))) return &m;
    return nullptr;
}

bool NumberRuleFor(const ArgDef& a, NumberRule* rule) {
    switch (a.kind) {
        case argU16: *rule = NumberRule::u16; return true;
        case argS16: *rule = NumberRule::s16; return true;
        case argI32: *rule = NumberRule::i32; return true;
        default: return false;
    }
}

size_t TextMost(const ArgDef& a) { return a.width > 0 ? static_cast<size_t>(a.width - 1) : 0; }

}  // namespace host

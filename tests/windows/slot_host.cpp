/*
 * Plays the host that loads the component DLL: it hands the component hand-built function tables
 * for its callbacks and calls the component's own methods by slot number. Library loads the module
 * and finds its three exports. Component creates one object through them, connects it to its
 * message sink and allocator, then turns names into indexes before each property or method call.
 * Values builds the arguments, and owns the text they point to, so it must outlive the calls that
 * use them.
 */
#include "tests/windows/slot_host.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

namespace slot_host {
namespace {

typedef void (*Slot)();

// A slot that the component has no business calling.
void UnexpectedSlot() {
    fprintf(stderr, "the component called a host slot it must not use\n");
    fflush(stderr);
    _exit(70);
}

// Returns self without freeing it: the host owns this object, not the component.
void* DTOR_CC ConnectionDtor(HostConnection* self, unsigned) { return self; }

// Null strings are stored as empty ones. The message is recorded before onMessage runs, and the
// component waits until that callback returns, which lets a test hold it at a chosen report.
bool SLOT_CC AddError(HostConnection* self, unsigned short kind, const wchar_t* source,
                      const wchar_t* text, long code) {
    self->messages.push_back({kind, source ? source : L"", text ? text : L"", code});
    if (self->onMessage) self->onMessage(self->messages.back().text);
    return true;
}

// Position is the contract: the component calls by index, so entries must keep this order.
const Slot kConnectionTable[] = {
    reinterpret_cast<Slot>(ConnectionDtor), reinterpret_cast<Slot>(AddError),
    UnexpectedSlot, UnexpectedSlot, UnexpectedSlot, UnexpectedSlot,
    UnexpectedSlot, UnexpectedSlot, UnexpectedSlot, UnexpectedSlot,
};

void* DTOR_CC MemoryDtor(HostMemory* self, unsigned) { return self; }

bool SLOT_CC AllocMemory(HostMemory* self, void** out, unsigned long bytes) {
    *out = malloc(bytes ? bytes : 1);
    if (*out) self->blocks.push_back(*out);
    return *out != nullptr;
}

void SLOT_CC FreeMemory(HostMemory*, void** p) {
    if (p) *p = nullptr;  // every block is released with the manager
}

const Slot kMemoryTable[] = {
    reinterpret_cast<Slot>(MemoryDtor),
    reinterpret_cast<Slot>(AllocMemory),
    reinterpret_cast<Slot>(FreeMemory),
};

}  // namespace

HostConnection::HostConnection() : table(kConnectionTable) {}

HostMemory::HostMemory() : table(kMemoryTable) {}

// Blocks handed to the component stay valid until here, even after it has released them through
// FreeMemory.
HostMemory::~HostMemory() {
    for (void* p : blocks) free(p);
}

bool Library::Load(const std::wstring& path, std::string* error) {
    module_ = LoadLibraryW(path.c_str());
    if (!module_) {
        *error = "LoadLibraryW failed: " + std::to_string(GetLastError());
        return false;
    }
    GetClassObject = reinterpret_cast<decltype(GetClassObject)>(
        reinterpret_cast<void*>(GetProcAddress(module_, "GetClassObject")));
    DestroyObject = reinterpret_cast<decltype(DestroyObject)>(
        reinterpret_cast<void*>(GetProcAddress(module_, "DestroyObject")));
    GetClassNames = reinterpret_cast<decltype(GetClassNames)>(
        reinterpret_cast<void*>(GetProcAddress(module_, "GetClassNames")));
    // module_ stays set on this failure, so the destructor still unloads the DLL.
    if (!GetClassObject || !DestroyObject || !GetClassNames) {
        *error = "an export is missing";
        return false;
    }
    return true;
}

// Components made from this library must be gone by now, as their destructor calls into the
// module.
Library::~Library() {
    if (module_) FreeLibrary(module_);
}

Component::Component(Library& library) : library_(library) {
    // The string from GetClassNames is passed on whole as the class name, which works while the
    // DLL exports a single class.
    if (!library_.GetClassObject(library_.GetClassNames(), &object_)) object_ = nullptr;
    if (!object_) return;
    CallSlot<bool>(initDone(), sInit, static_cast<void*>(&connection));
    CallSlot<bool>(initDone(), sSetMemManager, static_cast<void*>(&memory));
}

Component::~Component() {
    // Runs before the members are destroyed, so the component can still report and free memory
    // while it shuts down.
    if (object_) library_.DestroyObject(&object_);
}

bool Component::SetProperty(const wchar_t* name, Variant value) {
    long index = CallSlot<long>(language(), sFindProp, name);
    if (index < 0) return false;
    return CallSlot<bool>(language(), sSetPropVal, index, &value);
}

// An unknown name records a test failure and yields a zeroed result. The outcome of the call
// itself is not returned, so callers check vt as well as the value.
Variant Component::CallFunc(const wchar_t* name, std::vector<Variant> args) {
    Variant result;
    memset(&result, 0, sizeof result);
    long method = CallSlot<long>(language(), sFindMethod, name);
    if (method < 0) {
        ADD_FAILURE() << "no method " << Utf8(name);
        return result;
    }
    long count = CallSlot<long>(language(), sGetNParams, method);
    // Trailing arguments left out take the component's defaults: one argument for a
    // three-parameter method makes it ask for parameters 1 and 2.
    while (static_cast<long>(args.size()) < count) {
        Variant v;
        memset(&v, 0, sizeof v);
        CallSlot<bool>(language(), sGetParamDefValue, method, static_cast<long>(args.size()), &v);
        args.push_back(v);
    }
    CallSlot<bool>(language(), sCallAsFunc, method, &result, args.empty() ? nullptr : args.data(),
                   count);
    return result;
}

// For methods without parameters: no defaults are filled in, and the count passed is 0.
bool Component::CallProc(const wchar_t* name) {
    long method = CallSlot<long>(language(), sFindMethod, name);
    return method >= 0 && CallSlot<bool>(language(), sCallAsProc, method,
                                         static_cast<Variant*>(nullptr), 0L);
}

Variant Values::Empty() const {
    Variant v;
    memset(&v, 0, sizeof v);
    return v;
}

Variant Values::I4(int32_t x) const {
    Variant v = Empty();
    v.vt = VT_I4_;
    v.lVal = x;
    return v;
}

Variant Values::Bool(bool b) const {
    Variant v = Empty();
    v.vt = VT_BOOL_;
    v.bVal = b;
    return v;
}

Variant Values::Text(const std::wstring& s) {
    texts_.push_back(s);
    Variant v = Empty();
    v.vt = VT_PWSTR_;
    // Points into the copy kept in texts_, not into the caller's string. The length excludes the
    // terminator: "Рыба" gives 4.
    v.pwstrVal = &texts_.back()[0];
    v.wstrLen = static_cast<uint32_t>(s.size());
    return v;
}

Variant Values::Time(int year, int month, int day, int hour, int minute, int second) const {
    Variant v = Empty();
    v.vt = VT_TM_;
    // struct tm counts years from 1900 and months from 0, so March 2012 is stored as 112 and 2.
    v.tmVal.tm_year = year - 1900;
    v.tmVal.tm_mon = month - 1;
    v.tmVal.tm_mday = day;
    v.tmVal.tm_hour = hour;
    v.tmVal.tm_min = minute;
    v.tmVal.tm_sec = second;
    return v;
}

std::string Utf8(const std::wstring& s) {
    // The conversion call rejects a length of 0, so empty text returns early. Otherwise the first
    // call measures and the second fills; with an explicit length, n counts no terminator.
    if (s.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &out[0], n, nullptr,
                        nullptr);
    return out;
}

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
    return out;
}

}  // namespace slot_host

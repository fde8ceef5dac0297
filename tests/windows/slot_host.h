// A host for the Windows DLLs that calls them the way the platform does: it
// loads the library with LoadLibraryW, takes the three exports with
// GetProcAddress and reaches every operation by its slot position in the
// interface tables. It shares no declaration with the component, so a DLL
// whose tables are laid out differently from the platform's fails here.
#ifndef ORVEL_TESTS_WINDOWS_SLOT_HOST_H
#define ORVEL_TESTS_WINDOWS_SLOT_HOST_H

#include <windows.h>
#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace slot_host {

// 32-bit: operations are __stdcall with `this` as the first stack argument,
// the destructor slot is the compiler's scalar deleting destructor (thiscall,
// one flags argument). 64-bit: one convention for all.
#if defined(_WIN64)
#define SLOT_CC
#define DTOR_CC
#else
#define SLOT_CC __stdcall
#define DTOR_CC __thiscall
#endif

// The host's variant: the value union at 0, cbElements at 40, vt at 44.
struct Variant {
    union {
        int32_t lVal;
        bool bVal;
        struct tm tmVal;
        struct {
            wchar_t* pwstrVal;
            uint32_t wstrLen;
        };
        alignas(8) unsigned char raw[40];
    };
    uint32_t cbElements;
    uint16_t vt;
};
static_assert(sizeof(Variant) == 48, "the host's variant is 48 bytes");
static_assert(offsetof(Variant, vt) == 44, "vt at 44");
static_assert(offsetof(Variant, cbElements) == 40, "cbElements at 40");
static_assert(offsetof(Variant, wstrLen) == sizeof(void*), "wstrLen after the pointer");

enum : uint16_t { VT_EMPTY_ = 0, VT_I4_ = 3, VT_TM_ = 7, VT_BOOL_ = 11, VT_PWSTR_ = 22 };

// Slot positions. Slot 0 of every table is the destructor.
enum InitDoneSlot { sInit = 1, sSetMemManager, sGetInfo, sDone };
enum LanguageSlot {
    sRegisterExtensionAs = 1, sGetNProps, sFindProp, sGetPropName, sGetPropVal, sSetPropVal,
    sIsPropReadable, sIsPropWritable, sGetNMethods, sFindMethod, sGetMethodName, sGetNParams,
    sGetParamDefValue, sHasRetVal, sCallAsProc, sCallAsFunc
};

// Calls operation `slot` of the interface whose table pointer is at `face`.
template <class R, class... A>
R CallSlot(void* face, int slot, A... args) {
    typedef R(SLOT_CC * Fn)(void*, A...);
    void** table = *static_cast<void***>(face);
    return reinterpret_cast<Fn>(table[slot])(face, args...);
}

struct Message {
    unsigned short kind;
    std::wstring source;
    std::wstring text;
    long code;
};

// The host's connection object: slot 0 destructor, slot 1 AddError. The
// slots after it exist in the platform; a call to any of them is a fault.
struct HostConnection {
    HostConnection();
    const void* table;
    std::vector<Message> messages;
    // Called with each message text as it is reported, inside the call.
    std::function<void(const std::wstring&)> onMessage;
};

// The host's memory manager: slot 0 destructor, AllocMemory, FreeMemory.
struct HostMemory {
    HostMemory();
    ~HostMemory();
    HostMemory(const HostMemory&) = delete;
    HostMemory& operator=(const HostMemory&) = delete;
    const void* table;
    std::vector<void*> blocks;
};

// The DLL and its three exports.
class Library {
  public:
    bool Load(const std::wstring& path, std::string* error);
    ~Library();
    long (*GetClassObject)(const wchar_t*, void**) = nullptr;
    long (*DestroyObject)(void**) = nullptr;
    const wchar_t* (*GetClassNames)() = nullptr;

  private:
    HMODULE module_ = nullptr;
};

// One component object, created and driven as the platform does.
class Component {
  public:
    explicit Component(Library& library);
    ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    bool created() const { return object_ != nullptr; }
    void* initDone() { return object_; }
    void* language() { return static_cast<char*>(object_) + sizeof(void*); }

    // Sets a property found by name; false when not found or refused.
    bool SetProperty(const wchar_t* name, Variant value);
    // Calls a method found by name as a function, filling the parameters
    // the script left out from the component's defaults. The result
    // variant starts empty, as the platform passes it.
    Variant CallFunc(const wchar_t* name, std::vector<Variant> args);
    bool CallProc(const wchar_t* name);

    HostConnection connection;
    HostMemory memory;

  private:
    Library& library_;
    void* object_ = nullptr;
};

// Variants whose strings live as long as the factory.
class Values {
  public:
    Variant Empty() const;
    Variant I4(int32_t x) const;
    Variant Bool(bool b) const;
    Variant Text(const std::wstring& s);
    Variant Time(int year, int month, int day, int hour, int minute, int second) const;

  private:
    std::deque<std::wstring> texts_;
};

std::string Utf8(const std::wstring& s);
std::wstring Wide(const std::string& utf8);

}  // namespace slot_host

#endif

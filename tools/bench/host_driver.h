// Drives the component as a host does: loads the library, creates the object
// with GetClassObject, hands it a memory manager and a connection, and calls
// it only through its interface slots (FindProp/SetPropVal,
// FindMethod/CallAsFunc).
#ifndef ORVEL_TOOLS_BENCH_HOST_DRIVER_H
#define ORVEL_TOOLS_BENCH_HOST_DRIVER_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "addin/contract.h"
#include "platform/host_api.h"

#if defined(_WIN32)
#include <winsock2.h>  // before windows.h
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace bench {

inline const WCHAR_T* PropName(PropIndex p) { return kProperties[p].names[0]; }

// The allocator given to the component through setMemManager. Both sides share it: the constructor
// of Component releases the name returned by RegisterExtensionAs with FreeMemory.
class HostMemory final : public IMemoryManager {
  public:
#if ORVEL_WINDOWS
    // Returns without freeing anything, because the object is a member of Component and has no
    // heap block of its own.
    ADDIN_DTOR_CC void* DeletingDestructor(unsigned) override { return this; }
#endif
    // A size of 0 becomes 1, since malloc(0) may return null, which would be reported as a failed
    // allocation.
    bool ADDIN_API AllocMemory(void** p, unsigned long n) override {
        *p = malloc(n ? n : 1);
        return *p != nullptr;
    }
    void ADDIN_API FreeMemory(void** p) override {
        // Clearing the caller's pointer makes a second call with it do nothing, as free accepts
        // null.
        free(*p);
        *p = nullptr;
    }
};

// Keeps the last message, so that a failed run can say why.
class HostConnection final : public IAddInDefBase {
  public:
#if ORVEL_WINDOWS
    ADDIN_DTOR_CC void* DeletingDestructor(unsigned) override { return this; }
#endif
    bool ADDIN_API AddError(unsigned short kind, const WCHAR_T*, const WCHAR_T* text,
                            long) override {
        ++count;
        lastKind = kind;
        last.clear();
        // ASCII units are kept and every other unit becomes '?', so a Cyrillic message shows as
        // question marks. A null text leaves the message empty.
        for (const WCHAR_T* p = text; p && *p; ++p) last += *p < 0x80 ? static_cast<char>(*p) : '?';
        return true;
    }
    int count = 0;
    unsigned short lastKind = 0;
    std::string last;
};

inline size_t Length16(const WCHAR_T* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

inline tVariant I4(int32_t v) {
    tVariant t;
    memset(&t, 0, sizeof t);
    t.vt = VTYPE_I4;
    t.lVal = v;
    return t;
}

// The host keeps the text; the component copies what it needs.
inline tVariant Text(const WCHAR_T* s) {
    tVariant t;
    memset(&t, 0, sizeof t);
    t.vt = VTYPE_PWSTR;
    t.pwstrVal = const_cast<WCHAR_T*>(s);
    t.wstrLen = static_cast<uint32_t>(Length16(s));
    return t;
}

typedef long (*GetClassObjectFn)(const WCHAR_T*, IComponentBase**);
typedef long (*DestroyObjectFn)(IComponentBase**);

class Library {
  public:
    explicit Library(const std::string& path) {
#if defined(_WIN32)
        // Unix paths given under wine are on drive Z:.
        std::string p = path;
        // For example, /tmp/a.dll ends up as Z:\tmp\a.dll.
        if (!p.empty() && p[0] == '/') p = "Z:" + p;
        for (char& ch : p)
            if (ch == '/') ch = '\\';
        HMODULE h = LoadLibraryA(p.c_str());
        handle_ = h;
        if (h) {
            create_ = reinterpret_cast<GetClassObjectFn>(
                reinterpret_cast<void*>(GetProcAddress(h, "GetClassObject")));
            destroy_ = reinterpret_cast<DestroyObjectFn>(
                reinterpret_cast<void*>(GetProcAddress(h, "DestroyObject")));
        }
#else
        // RTLD_NOW binds every function at load time, so an unresolved one fails here and no lazy
        // binding falls inside a timed call.
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_) {
            create_ = reinterpret_cast<GetClassObjectFn>(dlsym(handle_, "GetClassObject"));
            destroy_ = reinterpret_cast<DestroyObjectFn>(dlsym(handle_, "DestroyObject"));
        }
#endif
    }
    // False when the load failed or either export is absent. Check it before making a Component,
    // whose constructor calls create_ without testing it.
    bool Ok() const { return create_ && destroy_; }
    GetClassObjectFn create_ = nullptr;
    DestroyObjectFn destroy_ = nullptr;

  private:
    void* handle_ = nullptr;
};

// One component object, set up to talk to 127.0.0.1:port.
class Component {
  public:
    Component(Library& lib, uint16_t port) : lib_(lib) {
        // On failure ok_ stays false and the method indexes stay -1.
        if (!lib.create_(kClassNames, &object_) || !object_) return;
        IInitDoneBase* init = object_;
        init->Init(&connection);
        init->setMemManager(&memory);
        init->GetInfo();
        WCHAR_T* ext = nullptr;
        ext_ = object_->RegisterExtensionAs(&ext);
        if (ext) {
            // FreeMemory takes a void**, hence the copy of the pointer.
            void* p = ext;
            memory.FreeMemory(&p);
        }
        static_cast<LocaleBase*>(object_)->SetLocale(u"ru_RU");
        tVariant address = Text(u"127.0.0.1");
        tVariant p = I4(port);
        tVariant timeout = I4(kDefaultSocketTimeout);
        // The chain stops at the first property that cannot be set.
        ok_ = ext_ && Set(PropName(propScalesIPAddress), &address) && Set(PropName(propScalesPort), &p) &&
              Set(PropName(propSocketTimeout), &timeout);
        // The indexes are looked up once here, so timed calls do not include the search by name. A
        // negative index means not found and makes Ok() false.
        addItem_ = Lang()->FindMethod(kMethods[methAddItem].names[0]);
        upload_ = Lang()->FindMethod(kMethods[methSendItemTable].names[0]);
        shopName_ = Lang()->FindMethod(kMethods[methSendShopName].names[0]);
        ok_ = ok_ && addItem_ >= 0 && upload_ >= 0 && shopName_ >= 0;
    }
    ~Component() {
        // This runs before the members are destroyed, so the component can still use memory and
        // connection while it shuts down.
        if (object_) lib_.destroy_(&object_);
    }
    // A copy would destroy the same object twice, and the component was given the addresses of
    // this object's memory and connection.
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    bool Ok() const { return ok_; }
    ILanguageExtenderBase* Lang() { return object_; }

    bool SetPort(uint16_t port) {
        tVariant p = I4(port);
        return Set(PropName(propScalesPort), &p);
    }

    bool Set(const WCHAR_T* name, tVariant* v) {
        long i = Lang()->FindProp(name);
        return i >= 0 && Lang()->SetPropVal(i, v);
    }

    // count items; every name is exactly 59 characters, each one byte in
    // code page 866.
    bool AddItems(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            std::u16string name = ItemName(i);
            tVariant args[12];
            args[0] = I4(static_cast<int32_t>(i + 1));
            args[1] = Text(name.c_str());
            args[2] = I4(static_cast<int32_t>(10000 + i));
            args[3] = Text(u"");
            for (int k = 4; k < 12; ++k) args[k] = I4(k);
            tVariant result = I4(-1);
            // Stops at the first failure; items added before it stay in the component.
            if (!Lang()->CallAsFunc(addItem_, &result, args, 12) || result.lVal != 0) return false;
        }
        return true;
    }

    // Items first to last (0: to the end of the table) in frames of batch
    // items; true when the scale acknowledged every frame.
    bool Upload(int32_t batch, int32_t first = 1, int32_t last = 0) {
        tVariant args[3] = {I4(batch), I4(first), I4(last)};
        // Starting from -1 makes a call that leaves the result untouched count as a failure, which
        // is why the return value of CallAsFunc can be ignored.
        tVariant result = I4(-1);
        Lang()->CallAsFunc(upload_, &result, args, 3);
        return result.vt == VTYPE_I4 && result.lVal == 0;
    }

    // One store-settings command: connect, one 89-byte frame, close.
    bool ShopName() {
        tVariant args[1] = {Text(u"Магазин №12 \"Продукты у дома\"")};
        tVariant result = I4(-1);
        Lang()->CallAsFunc(shopName_, &result, args, 1);
        return result.vt == VTYPE_I4 && result.lVal == 0;
    }

    static std::u16string ItemName(uint32_t i) {
        std::u16string s = u"Колбаса варено-копчёная \"Сервелат\" в/у 350 г, арт. ";
        char digits[16];
        snprintf(digits, sizeof digits, "%06u", static_cast<unsigned>(i + 1));
        for (const char* d = digits; *d; ++d) s += static_cast<char16_t>(*d);
        // The fixed text is 51 characters and the number 6, so two dots fill it to 59: item 0 ends
        // in "000001..". A longer number takes the place of the dots.
        s.resize(59, u'.');
        return s;
    }

    HostMemory memory;
    HostConnection connection;

  private:
    // Held by reference: the library must outlive this object, whose destructor calls destroy_.
    Library& lib_;
    IComponentBase* object_ = nullptr;
    bool ext_ = false;
    bool ok_ = false;
    long addItem_ = -1, upload_ = -1, shopName_ = -1;
};

}  // namespace bench

#endif

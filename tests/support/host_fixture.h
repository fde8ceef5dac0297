// The in-process host of the tests: creates components through the
// library's exports, hands them a memory manager (which keeps every block it
// hands out and can refuse) and a connection that records every diagnostic,
// and calls them through their interface pointers as the platform does.
#ifndef ORVEL_TESTS_HOST_FIXTURE_H
#define ORVEL_TESTS_HOST_FIXTURE_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/host_api.h"
#include "tests/support/variants.h"

extern "C" long GetClassObject(const WCHAR_T* name, IComponentBase** slot);
extern "C" long DestroyObject(IComponentBase** slot);
extern "C" const WCHAR_T* GetClassNames();

namespace testhost {

struct Diagnostic {
    unsigned short kind;
    u16 source;
    u16 text;
    long code;
};

class TestConnection : public IAddInDefBase {
  public:
#if ORVEL_WINDOWS
    void* DeletingDestructor(unsigned) override { return this; }
#endif
    bool ADDIN_API AddError(unsigned short kind, const WCHAR_T* source, const WCHAR_T* text,
                            long code) override {
        log.push_back({kind, source ? source : u"", text ? text : u"", code});
        return true;
    }
    std::vector<Diagnostic> log;
};

// Hands out malloc'd blocks, frees them all at the end, and can be told to
// refuse.
class TestMemory : public IMemoryManager {
  public:
    ~TestMemory() { Release(); }
#if ORVEL_WINDOWS
    void* DeletingDestructor(unsigned) override { return this; }
#endif
    bool ADDIN_API AllocMemory(void** out, unsigned long bytes) override {
        ++calls;
        if (!out || refuse) return false;
        *out = malloc(bytes ? bytes : 1);
        if (*out) blocks.push_back(*out);
        return *out != nullptr;
    }
    void ADDIN_API FreeMemory(void** p) override {
        if (p) *p = nullptr;
    }
    // The host is done with everything it was handed.
    void Release() {
        for (void* p : blocks) free(p);
        blocks.clear();
    }
    bool refuse = false;
    int calls = 0;
    std::vector<void*> blocks;
};

inline u16 Text(const WCHAR_T* s) { return s ? u16(s) : u16(); }

// A test that names a property or method the component lacks, or leaves
// out an argument that has no default, is wrong itself: it stops here,
// loudly, instead of passing on a lookup that failed.
[[noreturn]] inline void Misuse(const char* what, const u16& name, long arg = -1) {
    fprintf(stderr, "test host: %s ", what);
    for (char16_t c : name) fputc(c < 0x80 ? static_cast<char>(c) : '?', stderr);
    if (arg >= 0) fprintf(stderr, ", argument %ld", arg + 1);
    fputc('\n', stderr);
    abort();
}

// One component, attached the way the platform attaches it.
class Host {
  public:
    explicit Host(bool attach = true) : Host(attach, attach) {}
    // Only the memory manager, only the connection, or neither.
    Host(bool withMemory, bool withConnection) {
        GetClassObject(u"COrvelAddInNative", &object);
        if (!object) return;
        if (withConnection) init()->Init(&connection);
        if (withMemory) init()->setMemManager(&memory);
    }
    ~Host() {
        if (object) DestroyObject(&object);
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    IInitDoneBase* init() { return object; }
    ILanguageExtenderBase* ext() { return object; }
    LocaleBase* locale() { return object; }

    long Prop(const u16& prop) {
        const long p = ext()->FindProp(prop.c_str());
        if (p < 0) Misuse("no property", prop);
        return p;
    }
    // False when the component refuses the value.
    bool Set(const u16& prop, tVariant value) { return ext()->SetPropVal(Prop(prop), &value); }
    tVariant Get(const u16& prop) {
        tVariant v = values.Empty();
        ext()->GetPropVal(Prop(prop), &v);
        return v;
    }
    void SetScale(uint16_t port, int32_t timeoutMs = 2000, bool log = false) {
        if (!Set(u"ScalesIPAddress", values.Str(u"127.0.0.1")) || !Set(u"ScalesPort", values.I4(port)) ||
            !Set(u"SocketTimeout", values.I4(timeoutMs)) || !Set(u"SocketLog", values.Bool(log)))
            Misuse("a link setting refused for port", u"");
    }

    // Calls a method by name as a function, filling omitted trailing
    // arguments from the component's defaults (an omitted one without a
    // default is the test's mistake). Returns the result variant.
    tVariant Call(const u16& method, std::vector<tVariant> args, bool* called = nullptr) {
        const long m = ext()->FindMethod(method.c_str());
        if (m < 0) Misuse("no method", method);
        const long n = ext()->GetNParams(m);
        for (long i = static_cast<long>(args.size()); i < n; ++i) {
            tVariant d = values.Empty();
            if (!ext()->GetParamDefValue(m, i, &d)) Misuse("no default for", method, i);
            args.push_back(d);
        }
        tVariant result = Untouched();
        bool ok = ext()->CallAsFunc(m, &result, args.empty() ? nullptr : args.data(),
                                    static_cast<long>(args.size()));
        if (called) *called = ok;
        return result;
    }
    static int Code(const tVariant& v) { return v.vt == VTYPE_I4 ? v.lVal : -100 - v.vt; }

    tVariant AddItem(int32_t number, const u16& name, int32_t value = 0) {
        return Call(u"AddItem", {values.I4(number), values.Str(name), values.I4(value),
                                 values.Str(u""), values.I4(0), values.I4(0), values.I4(0),
                                 values.I4(0), values.I4(0), values.I4(0), values.I4(0),
                                 values.I4(0)});
    }

    std::vector<Diagnostic>& log() { return connection.log; }

    IComponentBase* object = nullptr;
    TestConnection connection;
    TestMemory memory;
    Values values;
};

}  // namespace testhost

#endif

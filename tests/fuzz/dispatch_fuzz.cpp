// Fuzzes the component through the host's interface: each input is a script
// of slot calls with random indexes, aliases and argument arrays of random
// variants. Strings always live in buffers of their own, so every pointer the
// component is handed is valid; everything else about a variant is random.
//
// Only 127.0.0.1 is ever reached: an address the component could parse to
// anything else is replaced, and the low 16 bits of any port are ours. Built
// twice: with ORVEL_FUZZ_LIVE against a virtual scale in this process,
// otherwise against a port that is bound but not listening.
#include <arpa/inet.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "platform/ipv4.h"
#include "tests/reliability/rel_host.h"
#if ORVEL_FUZZ_LIVE
#include <atomic>

#include "tools/vscale/vscale.h"
#endif

namespace {

using namespace rel;

// Reads the input front to back; zeros once it runs out.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool empty() const { return p_ == end_; }
    uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
    uint16_t U16() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
    uint32_t U32() { return U16() | (static_cast<uint32_t>(U16()) << 16); }
    uint64_t U64() { return U32() | (static_cast<uint64_t>(U32()) << 32); }

  private:
    const uint8_t* p_;
    const uint8_t* end_;
};

struct Target {
    uint16_t port = 0;
#if ORVEL_FUZZ_LIVE
    std::unique_ptr<vscale::VirtualScale> scale;
#else
    std::unique_ptr<DeadPort> dead;
#endif
};

#if ORVEL_FUZZ_LIVE
// Whole frames that the scale found malformed: whatever the script does, the
// component sends none. (A frame cut short by a closed connection is not one.)
std::atomic<int> g_badFrames{0};
#endif

Target& Scale() {
    static Target* t = [] {
        Target* n = new Target;
#if ORVEL_FUZZ_LIVE
        vscale::Options o;
        o.maxFramesKept = 4;
        o.onFrame = [](const vscale::Frame& f) {
            if (!(f.crcOk && f.lengthOk) && f.line.compare(0, 15, "frame cut short") != 0) {
                fprintf(stderr, "malformed frame: %s\n", f.line.c_str());
                ++g_badFrames;
            }
        };
        n->scale.reset(new vscale::VirtualScale(o));
        if (!n->scale->Start()) abort();
        n->port = n->scale->Port();
#else
        n->dead.reset(new DeadPort);
        n->port = n->dead->port();
#endif
        if (!n->port) abort();
        return n;
    }();
    return *t;
}

// What the component holds; the scale's side of a connection closes in its own time.
int ComponentDescriptors() { return OpenDescriptorsExcept(Scale().port); }

// An index: mostly in or near range, sometimes far out, sometimes one that
// reads as a small index when cut to 32 bits.
long Index(Input& in) {
    uint8_t k = in.Byte();
    if (k < 200) return static_cast<long>(k % 20) - 2;
    if (k < 230) return static_cast<long>((static_cast<uint64_t>(in.U32()) << 32) | (k % 16));
    return static_cast<long>(in.U64());
}

u16 Text(Input& in) {
    uint8_t k = in.Byte();
    size_t n = k < 240 ? k % 64 : k < 250 ? 60 + in.Byte() : in.U16() % 1200;
    u16 s;
    for (size_t i = 0; i < n && !in.empty(); ++i) {
        uint8_t b = in.Byte();
        // Mostly single bytes; some Cyrillic, zeros and any unit at all.
        if (b < 0xC0)
            s += static_cast<char16_t>(b < 0x20 ? u'A' + b : b);
        else if (b < 0xF0)
            s += static_cast<char16_t>(0x0410 + (b - 0xC0));
        else if (b < 0xF8)
            s += u'\0';
        else
            s += static_cast<char16_t>(in.U16());
    }
    return s;
}

const TYPEVAR kTags[] = {VTYPE_EMPTY, VTYPE_I4,  VTYPE_PSTR, VTYPE_BOOL,  VTYPE_TM,
                         VTYPE_PWSTR, VTYPE_I2,  VTYPE_R8,   VTYPE_NULL,  VTYPE_INTERFACE,
                         VTYPE_BLOB,  VTYPE_UI8, VTYPE_PWSTR, VTYPE_I4};

tVariant Variant(Input& in, Values& pool) {
    uint8_t k = in.Byte();
    TYPEVAR tag = k < 240 ? kTags[k % (sizeof kTags / sizeof kTags[0])] : in.U16();
    tVariant v = Values::Empty();
    if (tag == VTYPE_PWSTR) {
        uint8_t how = in.Byte();
        if (how >= 250) {  // no memory, any length
            v.vt = VTYPE_PWSTR;
            v.wstrLen = how == 250 ? 0 : in.U32();
            return v;
        }
        return pool.Str(Text(in));
    }
    if (tag == VTYPE_PSTR) {
        u16 t = Text(in);
        std::string s(t.size(), 'x');
        for (size_t i = 0; i < t.size(); ++i) s[i] = static_cast<char>(t[i]);
        return pool.PStr(s);
    }
    // Any bytes in the value, pointers included: only the tags above carry
    // memory the component may read. The time's zone pointer stays null.
    uint64_t a = in.U64();
    memcpy(&v, &a, sizeof a);
    if (tag == VTYPE_TM) {
        int32_t rest[4] = {static_cast<int32_t>(in.U32()), static_cast<int32_t>(in.U32()),
                           static_cast<int32_t>(in.U32()), static_cast<int32_t>(in.U32())};
        memcpy(reinterpret_cast<char*>(&v) + sizeof a, rest, sizeof rest);
    }
    v.vt = tag;
    return v;
}

bool ReachesOnlyLoopback(const u16& text) {
    std::string s;
    for (char16_t c : text) {
        if (!c) break;
        s += c < 0x80 ? static_cast<char>(c) : '?';
    }
    uint32_t a = 0;
    return !ipv4::Parse(s.c_str(), &a) || a == 0x7F000001u || a == 0xFFFFFFFFu;
}

// Keeps the address on the loopback and the port's low 16 bits on ours;
// the time-out short. Applied to any index that could reach those fields,
// a wrongly cut 64-bit one included.
void Confine(long index, tVariant& v, Values& pool) {
    const int32_t low = static_cast<int32_t>(index);
    if (low == 0 && v.vt == VTYPE_PWSTR && v.pwstrVal &&
        !ReachesOnlyLoopback(u16(v.pwstrVal, v.wstrLen)))
        v = pool.Str(u"127.0.0.1");
    if (v.vt != VTYPE_I4) return;
    if (low == 1)
        v.lVal = static_cast<int32_t>((static_cast<uint32_t>(v.lVal) & 0xFFFF0000u) | Scale().port);
    if (low == 3 && v.lVal > 50) v.lVal %= 51;
}

void Touch(const WCHAR_T* s) {
    volatile WCHAR_T sink = 0;
    if (s)
        for (; *s; ++s) sink = sink ^ *s;
}

// A string the component handed over: its units and its terminator.
void Touch(const tVariant& v) {
    volatile WCHAR_T sink = 0;
    if (v.vt == VTYPE_PWSTR && v.pwstrVal)
        for (uint32_t i = 0; i <= v.wstrLen; ++i) sink = sink ^ v.pwstrVal[i];
}

struct Host {
    IComponentBase* object = nullptr;
    Connection connection;
    Memory memory;
    Memory refusing;
    int exchanges = 0;  // calls that may have reached the scale

    Host() {
        refusing.refuse = true;
        Create();
    }
    ~Host() {
        if (object) DestroyObject(&object);
    }
    void Create() {
        GetClassObject(u"COrvelAddInNative", &object);
        if (!object) abort();
        object->Init(&connection);
        object->setMemManager(&memory);
        // A fresh component points at our port, as a script would set it.
        Values pool;
        tVariant a = pool.Str(u"127.0.0.1");
        object->SetPropVal(0, &a);
        a = Values::I4(Scale().port);
        object->SetPropVal(1, &a);
        a = Values::I4(20);
        object->SetPropVal(3, &a);
    }
};

void Step(Input& in, Host& h, Values& pool) {
    ILanguageExtenderBase* x = h.object;
    const uint8_t op = in.Byte() % 12;
    switch (op) {
        case 0: {
            long i = Index(in);
            tVariant v = Variant(in, pool);
            Confine(i, v, pool);
            x->SetPropVal(i, in.Byte() == 255 ? nullptr : &v);
            break;
        }
        case 1: {
            tVariant v = Variant(in, pool);
            if (x->GetPropVal(Index(in), &v)) Touch(v);
            break;
        }
        case 2:
        case 3: {
            long m = Index(in);
            size_t n = in.Byte() % 16;
            std::vector<tVariant> args;
            for (size_t i = 0; i < n; ++i) args.push_back(Variant(in, pool));
            tVariant r = Variant(in, pool);
            uint8_t flags = in.Byte();
            tVariant* a = (flags & 1) ? nullptr : args.data();
            // The host may say it passes fewer than it does, never more.
            long count = (flags & 2) ? static_cast<long>(n) - (flags >> 4) : static_cast<long>(n);
            // Repeats fill the item table, or call a command a few times.
            int times = !(flags & 4) ? 1 : m == 0 ? 1 + in.Byte() * 8 : 1 + in.Byte() % 4;
            for (int t = 0; t < times; ++t) {
                // Anything that may reach the scale costs: an upload of the
                // whole table is 1999 exchanges, and an input stays short.
                const int32_t low = static_cast<int32_t>(m);
                if (low >= 1 && low < 15 && ++h.exchanges > 24) break;
                if (op == 2)
                    x->CallAsFunc(m, (flags & 8) ? nullptr : &r, a, count);
                else
                    x->CallAsProc(m, a, count);
            }
            break;
        }
        case 4:
            Touch(x->GetPropName(Index(in), Index(in)));
            break;
        case 5:
            Touch(x->GetMethodName(Index(in), Index(in)));
            break;
        case 6: {
            u16 s = Text(in);
            long found = (in.Byte() & 1) ? x->FindMethod(s.c_str()) : x->FindProp(s.c_str());
            if (found >= 0) Touch(x->GetMethodName(found, 0));
            break;
        }
        case 7: {
            long i = Index(in);
            tVariant v = Variant(in, pool);
            x->GetNParams(i);
            x->HasRetVal(i);
            x->IsPropReadable(i);
            x->IsPropWritable(i);
            if (x->GetParamDefValue(i, Index(in), &v)) Touch(v);
            break;
        }
        case 8: {
            WCHAR_T* name = nullptr;
            if (x->RegisterExtensionAs(in.Byte() & 1 ? nullptr : &name)) Touch(name);
            break;
        }
        case 9: {
            uint8_t k = in.Byte();
            h.object->Init(k & 1 ? nullptr : &h.connection);
            h.object->setMemManager(k & 2 ? nullptr : k & 4 ? &h.refusing : &h.memory);
            h.object->GetInfo();
            h.object->Done();
            break;
        }
        case 10: {
            // Destroy and make anew; an occupied slot must not be replaced.
            IComponentBase* keep = h.object;
            if (GetClassObject(nullptr, &h.object) != 0 || h.object != keep) abort();
            if (DestroyObject(&h.object) != 0 || h.object) abort();
            if (DestroyObject(&h.object) != -1) abort();
            h.Create();
            break;
        }
        default:
            h.connection.log.clear();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Target& target = Scale();
    const int descriptors = ComponentDescriptors();
    {
        Input in(data, size);
        Values pool;
        Host h;
        for (int steps = 0; steps < 64 && !in.empty(); ++steps) Step(in, h, pool);
    }
#if ORVEL_FUZZ_LIVE
    // Bounded: the scale closes its side once the component has closed its own.
    if (!target.scale->WaitIdle(5000)) abort();
    target.scale->Clear();
    if (g_badFrames) abort();
#else
    (void)target;
#endif
    // Nothing left open.
    if (ComponentDescriptors() != descriptors) abort();
    return 0;
}

// Every argument of every method and every property, given every kind of
// value a script or a careless host can hand over, with the host attached,
// without a memory manager and without a connection: no crash, nothing
// leaked or left open, and the outcome the component promises. Then the
// slots themselves with indexes, aliases and pointers they do not expect.
#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <functional>
#include <string>

#include "addin/tables.h"
#include "tests/reliability/rel_host.h"
#include "tools/vscale/vscale.h"

namespace {

using namespace rel;

const int kUntouched = -1;  // the result variant is left as the host passed it
const int kSome = -1;       // at least one frame
const long kHigh = (1L << 32) | 1;  // reads as 1 if cut to 32 bits

enum Kind {
    // Method arguments.
    kNumber32,  // a number kept as 32 bits: whole values from -2^31 to 2^32 - 1
    kNumber16,  // a number kept as its low 16 bits: any whole value below 2^63
    kBatch,     // the upload's batch size, 16 bits: 0 is refused while items remain
    kUnread,   // accepted, never read
    kText,     // the text of a text command
    kName,     // AddItem's name: stored, checked when uploaded
    kSecond,   // AddItem's second text: stored, never sent
    kDate,     // must be a VTYPE_TM
    kTypeTag,  // only its type tag is reported (the barcode method)
    kIgnored,  // never read (the barcode method's second)
    // Properties.
    kAddress,
    kInteger,
    kFlag,
    kCount,
};

struct Target {
    std::string what;
    long index;  // method or property
    int arg;     // argument number; -1 for a property
    Kind kind;
    int limit;   // the longest text accepted, in single-byte characters
    int offset;  // where the text stands in the frame that carries it
    int width;   // the width of that field
};

// Where each text stands in the frame that carries it: an item's name in
// its record, the record after the header.
int TextOffset(long method) {
    switch (method) {
        case methAddItem: return static_cast<int>(kHeaderSize) + item_record::kName;
        case methSendDescription: return description_frame::kText;
        case methSendTickerText: return ticker_frame::kText;
        case methSendGoodsGroup: return goods_group_frame::kText;
        case methSendSeller: return seller_frame::kText;
        case methSendShopName: return shop_name_frame::kText;
        default: return 0;
    }
}

// A method's name for the traces (its names are in the 16-bit plane).
std::string Utf8(const WCHAR_T* s) {
    std::string out;
    for (; *s; ++s) {
        const unsigned c = static_cast<unsigned>(*s);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// An argument's kind, as the method's row gives it.
Kind KindOf(const MethodDef& m, int k) {
    switch (m.args[k].kind) {
        case argI32: return kNumber32;
        case argU16: case argS16: return m.index == methSendItemTable && k == 0 ? kBatch : kNumber16;
        case argText: case argName: return kText;
        case argItemName: return kName;
        case argKeptText: return kSecond;
        case argDateTime: return kDate;
        case argTypeOnly: return kTypeTag;
        case argUnread: break;
    }
    return m.noResult == noResultAlways ? kIgnored : kUnread;
}

Target MethodTarget(const MethodDef& m, int k) {
    Target t{Utf8(m.names[0]) + " argument " + std::to_string(k + 1), m.index, k, KindOf(m, k), 0, 0, 0};
    if (t.kind == kText || t.kind == kName) {
        t.limit = m.args[k].width - 1;
        t.offset = TextOffset(m.index);
        t.width = t.kind == kName ? item_record::kNameWidth : m.args[k].width;
    }
    if (t.kind == kSecond) t.limit = 1000;
    return t;
}

// Every argument of every method, from the method table, and every property.
const std::vector<Target>& Targets() {
    static const std::vector<Target> all = [] {
        std::vector<Target> v;
        for (const MethodDef& m : kMethods)
            for (int k = 0; k < m.params; ++k) v.push_back(MethodTarget(m, k));
        // The address has no limit of its own; 75 characters is the longest
        // that the connect-failure message holds whole with port 3001.
        v.push_back({"ScalesIPAddress", propScalesIPAddress, -1, kAddress, 75, 0, 0});
        v.push_back({"ScalesPort", propScalesPort, -1, kInteger, 0, 0, 0});
        v.push_back({"ItemTableCount", propItemTableCount, -1, kCount, 0, 0, 0});
        v.push_back({"SocketTimeout", propSocketTimeout, -1, kInteger, 0, 0, 0});
        v.push_back({"SocketLog", propSocketLog, -1, kFlag, 0, 0, 0});
        return v;
    }();
    return all;
}

enum VariantId {
    vEmpty,
    vI4,
    vR8Whole,   // 1.0
    vR8Part,    // 1.7: reads 1
    vR4,        // 1.5: reads 1
    vI2,        // -3
    vI8,        // 2^40 + 1: beyond 32 bits, 1 in the low 16
    vUI1,       // 1
    vNaN,
    vInf,
    vHuge,      // 1e30: beyond any integer
    vPstr,
    vBool,
    vTm,
    vDate,      // VTYPE_DATE, 4 March 2012 05:06:07
    vWideEmpty,
    vWideZero,   // "ab", a zero unit, "cd": five units
    vWideLimit,  // exactly the limit
    vWidePast,   // one past it
    vWideNull,   // a null pointer that claims three units
    vLast,
};
const char* const kVariantNames[vLast] = {
    "VTYPE_EMPTY",       "VTYPE_I4 1",        "VTYPE_R8 1.0",        "VTYPE_R8 1.7",
    "VTYPE_R4 1.5",      "VTYPE_I2 -3",       "VTYPE_I8 2^40 + 1",   "VTYPE_UI1 1",
    "VTYPE_R8 NaN",      "VTYPE_R8 inf",      "VTYPE_R8 1e30",       "VTYPE_PSTR",
    "VTYPE_BOOL true",   "VTYPE_TM",          "VTYPE_DATE",          "VTYPE_PWSTR empty",
    "VTYPE_PWSTR ab\\0cd", "VTYPE_PWSTR at the limit", "VTYPE_PWSTR past the limit",
    "VTYPE_PWSTR null with length 3",
};

bool IsText(VariantId v) { return v >= vWideEmpty && v <= vWidePast; }

// What a number argument or property reads from each variant.
struct Numeric {
    bool number;   // a numeric type with a whole part below 2^63
    bool whole;    // no fraction
    int64_t value;  // the whole part
};
Numeric NumberOf(VariantId v) {
    switch (v) {
        case vEmpty: return {true, true, 0};
        case vI4: return {true, true, 1};
        case vR8Whole: return {true, true, 1};
        case vR8Part: return {true, false, 1};
        case vR4: return {true, false, 1};
        case vI2: return {true, true, -3};
        case vI8: return {true, true, (int64_t(1) << 40) + 1};
        case vUI1: return {true, true, 1};
        default: return {false, false, 0};
    }
}
bool Fits32(int64_t x) { return x >= INT32_MIN && x <= int64_t(UINT32_MAX); }
// A number no rule takes: refused as out of range, not as no number.
bool Beyond(VariantId v) { return v == vInf || v == vHuge; }

u16 Letters(int n) {
    u16 s;
    for (int i = 0; i < n; ++i) s += static_cast<char16_t>(u'A' + i % 26);
    return s;
}

// The text as the component sees it: up to the first zero unit.
u16 TextOf(VariantId v, int limit) {
    switch (v) {
        case vWideZero: return u"ab";
        case vWideLimit: return Letters(limit);
        case vWidePast: return Letters(limit + 1);
        default: return u"";
    }
}

tVariant Make(VariantId v, int limit, Values& pool) {
    tVariant n = Values::Empty();
    switch (v) {
        case vEmpty: return Values::Empty();
        case vI4: return Values::I4(1);
        case vR8Whole: n.vt = VTYPE_R8; n.dblVal = 1.0; return n;
        case vR8Part: n.vt = VTYPE_R8; n.dblVal = 1.7; return n;
        case vR4: n.vt = VTYPE_R4; n.fltVal = 1.5f; return n;
        case vI2: n.vt = VTYPE_I2; n.shortVal = -3; return n;
        case vI8: n.vt = VTYPE_I8; n.llVal = (int64_t(1) << 40) + 1; return n;
        case vUI1: n.vt = VTYPE_UI1; n.ui8Val = 1; return n;
        case vNaN: n.vt = VTYPE_R8; n.dblVal = NAN; return n;
        case vInf: n.vt = VTYPE_R8; n.dblVal = INFINITY; return n;
        case vHuge: n.vt = VTYPE_R8; n.dblVal = 1e30; return n;
        case vPstr: return pool.PStr("abc");
        case vBool: return Values::Bool(true);
        case vTm: return Values::Date(2012, 3, 4, 0, 0, 0);
        case vDate: n.vt = VTYPE_DATE; n.date = 40972.0 + 18367.0 / 86400; return n;
        case vWideEmpty: return pool.Str(u"");
        case vWideZero: return pool.Str(u16(u"ab\0cd", 5));
        case vWideLimit: return pool.Str(Letters(limit));
        case vWidePast: return pool.Str(Letters(limit + 1));
        case vWideNull: {
            tVariant w = Values::Empty();
            w.vt = VTYPE_PWSTR;
            w.wstrLen = 3;
            return w;
        }
        case vLast: break;
    }
    return Values::Empty();
}

// A good value for an argument of each kind.
tVariant Good(Kind k, Values& pool) {
    switch (k) {
        case kBatch: return Values::I4(2);
        case kText: case kName: return pool.Str(u"Fish");
        case kSecond: return pool.Str(u"second");
        case kDate: return Values::Date(2012, 3, 4, 5, 6, 7);
        case kTypeTag: return Values::I4(5);
        case kUnread: case kIgnored: return Values::I4(0);
        default: return Values::I4(1);
    }
}

enum MessageKind { mNone, mBatch, mBarCode, mConnect, mNotANumber, mOutOfRange };

struct Expect {
    int result;       // ScaleResult, or kUntouched
    int connections;  // connections the scale accepted
    int frames;       // frames it received, or kSome
    MessageKind message;
    bool field;       // the frame's text field holds the text
};

const Expect kRefused = {4, 0, 0, mNotANumber, false};
const Expect kOutOfRange = {4, 0, 0, mOutOfRange, false};

// What a method call does with the variant in the target's place. For
// AddItem it is what the upload of the added item does, or the AddItem call
// itself when it refuses.
Expect Rule(Kind k, VariantId v) {
    const Numeric n = NumberOf(v);
    switch (k) {
        case kNumber32:
            if (n.number && Fits32(n.value)) return {0, 1, 1, mNone, false};
            return n.number || Beyond(v) ? kOutOfRange : kRefused;
        case kNumber16:
            if (n.number) return {0, 1, 1, mNone, false};
            return Beyond(v) ? kOutOfRange : kRefused;
        case kUnread: case kSecond:
            return {0, 1, 1, mNone, false};
        case kBatch:
            if (!n.number) return Beyond(v) ? kOutOfRange : kRefused;
            return n.value % 65536 == 0 ? Expect{4, 0, 0, mBatch, false}
                                        : Expect{0, 1, kSome, mNone, false};
        case kText: case kName:
            if (IsText(v) && v != vWidePast) return {0, 1, 1, mNone, true};
            // Too long: connected, closed with nothing sent. Not a text: a
            // text command stops before connecting; a name is stored absent
            // and the upload stops at it.
            if (v == vWidePast || k == kName) return {kUntouched, 1, 0, mNone, false};
            return {kUntouched, 0, 0, mNone, false};
        case kDate:
            return v == vTm || v == vDate ? Expect{0, 1, 1, mNone, false}
                                          : Expect{4, 0, 0, mNone, false};
        case kTypeTag: case kIgnored:
            return {kUntouched, 0, 0, mBarCode, false};
        default:
            return {kUntouched, 0, 0, mNone, false};
    }
}

struct HostSetup {
    const char* what;
    bool memory;
    bool connection;
};
const HostSetup kSetups[] = {
    {"host attached", true, true},
    {"no memory manager", false, true},
    {"no connection", true, false},
};

u16 Decimal(long n) {
    std::string s = std::to_string(n);
    return u16(s.begin(), s.end());
}

void ExpectMessages(const Component& c, const std::vector<Message>& want) {
    ASSERT_EQ(c.connection.log.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(c.connection.log[i].kind, want[i].kind);
        EXPECT_EQ(c.connection.log[i].source, u"Addin.Orvel");
        EXPECT_EQ(Ascii(c.connection.log[i].text), Ascii(want[i].text));
        EXPECT_EQ(c.connection.log[i].code, 0);
    }
}

class BadInput : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        vscale::Options o;
        o.maxFramesKept = 8;
        scale_ = new vscale::VirtualScale(o);
        ASSERT_TRUE(scale_->Start());
    }
    static void TearDownTestSuite() {
        delete scale_;
        scale_ = nullptr;
    }

    void Point(Component& c, Values& pool) {
        tVariant a = pool.Str(u"127.0.0.1"), p = Values::I4(scale_->Port()), t = Values::I4(2000);
        c.ext()->SetPropVal(propScalesIPAddress, &a);
        c.ext()->SetPropVal(propScalesPort, &p);
        c.ext()->SetPropVal(propSocketTimeout, &t);
    }

    void AddGoodItem(Component& c, Values& pool, const u16& name) {
        std::vector<tVariant> args;
        for (int i = 0; i < kMethods[methAddItem].params; ++i) args.push_back(Values::I4(i));
        args[1] = pool.Str(name);
        tVariant r = Untouched();
        c.ext()->CallAsFunc(methAddItem, &r, args.data(), static_cast<long>(args.size()));
    }

    tVariant Call(Component& c, long method, std::vector<tVariant> args) {
        tVariant r = Untouched();
        EXPECT_TRUE(c.ext()->CallAsFunc(method, &r, args.data(), static_cast<long>(args.size())));
        return r;
    }

    // How many connections the scale accepted since `before`: a connection
    // of our own goes last, so every earlier one has been accepted once the
    // scale has it.
    int AcceptedSince(int before, int expected) {
        EXPECT_TRUE(TouchPort(scale_->Port()));
        scale_->WaitForConnections(before + expected + 1, 3000);
        EXPECT_TRUE(scale_->WaitIdle(3000));
        return scale_->ConnectionsAccepted() - before - 1;
    }

    void CheckResult(const tVariant& r, int result) {
        if (result == kUntouched) {
            EXPECT_TRUE(IsUntouched(r));
        } else {
            EXPECT_EQ(r.vt, VTYPE_I4);
            EXPECT_EQ(r.lVal, result);
        }
    }

    void MethodCase(const HostSetup& setup, const Target& t, VariantId v) {
        Values pool;
        Component c(setup.memory, setup.connection);
        ASSERT_NE(c.object, nullptr);
        Point(c, pool);
        if (t.index == methSendItemTable) {
            AddGoodItem(c, pool, u"Fish");
            AddGoodItem(c, pool, u"Meat");
        }
        // The argument list the kinds of this method make, the target replaced.
        std::vector<tVariant> args;
        for (const Target& other : Targets())
            if (other.index == t.index && other.arg >= 0) args.push_back(Good(other.kind, pool));
        args[t.arg] = Make(v, t.limit, pool);
        const Expect e = Rule(t.kind, v);

        const int accepted = scale_->ConnectionsAccepted();
        const size_t frames = scale_->FrameCount();
        tVariant r = Call(c, t.index, args);
        if (t.index == methAddItem) {
            // A refused item is not added; an added one is then uploaded.
            const bool refused = e.message == mNotANumber || e.message == mOutOfRange;
            tVariant count = Values::Empty();
            c.ext()->GetPropVal(propItemTableCount, &count);
            EXPECT_EQ(count.lVal, refused ? 0 : 1);
            if (!refused) {
                CheckResult(r, 0);
                r = Call(c, methSendItemTable, {Values::I4(1), Values::I4(1), Values::I4(0)});
            }
        }
        CheckResult(r, e.result);
        EXPECT_EQ(AcceptedSince(accepted, e.connections), e.connections);
        const size_t got = scale_->FrameCount() - frames;
        if (e.frames == kSome)
            EXPECT_GE(got, 1u);
        else
            EXPECT_EQ(got, static_cast<size_t>(e.frames));
        std::vector<vscale::Frame> all = scale_->Frames();
        for (size_t i = all.size() - std::min(all.size(), got); i < all.size(); ++i)
            EXPECT_TRUE(all[i].crcOk && all[i].lengthOk) << all[i].line;
        if (e.field && got == 1) {
            const std::vector<uint8_t>& f = all.back().bytes;
            ASSERT_GE(f.size(), static_cast<size_t>(t.offset + t.width));
            std::string field(f.begin() + t.offset, f.begin() + t.offset + t.width);
            std::string want = Ascii(TextOf(v, t.limit));
            want.resize(t.width, ' ');
            EXPECT_EQ(field, want);
        }
        std::vector<Message> want;
        if (setup.connection && e.message == mBatch)
            want.push_back({ADDIN_E_FAIL, u"", u"Invalid batchSize: " + Decimal(NumberOf(v).value), 0});
        if (setup.connection && (e.message == mNotANumber || e.message == mOutOfRange))
            want.push_back({ADDIN_E_FAIL, u"",
                            kMethods[t.index].names[0] + (u": argument " + Decimal(t.arg + 1)) +
                                (e.message == mNotANumber ? u" is not a number" : u" is out of range"),
                            0});
        if (setup.connection && e.message == mBarCode)
            want.push_back({ADDIN_E_FAIL, u"", u"methSendBarCode: " + Decimal(args[0].vt), 0});
        ExpectMessages(c, want);
    }

    void PropertyCase(const HostSetup& setup, const Target& t, VariantId v) {
        Values pool;
        Component c(setup.memory, setup.connection);
        ASSERT_NE(c.object, nullptr);
        ILanguageExtenderBase* x = c.ext();
        // Known values before the write, so that "unchanged" can be told.
        tVariant a = pool.Str(u"1.2.3.4"), p = Values::I4(4321), s = Values::I4(777);
        x->SetPropVal(propScalesIPAddress, &a);
        x->SetPropVal(propScalesPort, &p);
        x->SetPropVal(propSocketTimeout, &s);
        AddGoodItem(c, pool, u"Fish");

        tVariant in = Make(v, t.limit, pool);
        bool ok = x->SetPropVal(t.index, &in);
        tVariant out = Untouched();
        bool read = x->GetPropVal(t.index, &out);
        switch (t.kind) {
            case kAddress: {
                // Written or not, none of these texts parses as an address,
                // so the next command fails to connect without trying and
                // the message shows what is held, cut to 99 units.
                const u16 held = IsText(v) ? TextOf(v, t.limit) : u"";
                EXPECT_EQ(ok, IsText(v));
                EXPECT_EQ(read, setup.memory);
                if (read) {
                    EXPECT_EQ(out.vt, VTYPE_PWSTR);
                    EXPECT_EQ(u16(out.pwstrVal, out.wstrLen), held);
                } else {
                    EXPECT_TRUE(IsUntouched(out));
                }
                tVariant r = Untouched();
                EXPECT_TRUE(x->CallAsFunc(methDeleteAllItems, &r, nullptr, 0));
                CheckResult(r, 1);
                std::vector<Message> want;
                if (setup.connection)
                    want.push_back({ADDIN_E_VERY_IMPORTANT, u"",
                                    (u"Failed to connect: " + held + u":4321").substr(0, 99), 0});
                ExpectMessages(c, want);
                return;
            }
            case kInteger: {
                // Any numeric type holding a whole 32-bit number; a left-out
                // value is not one.
                const Numeric n = NumberOf(v);
                const bool taken = v != vEmpty && n.number && n.whole && n.value >= INT32_MIN &&
                                   n.value <= INT32_MAX;
                EXPECT_EQ(ok, taken);
                EXPECT_TRUE(read);
                EXPECT_EQ(out.vt, VTYPE_I4);
                EXPECT_EQ(out.lVal, taken ? n.value : t.index == propScalesPort ? 4321 : 777);
                break;
            }
            case kFlag:
                EXPECT_EQ(ok, v == vBool);
                EXPECT_TRUE(read);
                EXPECT_EQ(out.vt, VTYPE_BOOL);
                EXPECT_EQ(out.bVal, v == vBool);
                break;
            default:  // the item count
                EXPECT_FALSE(ok);
                EXPECT_TRUE(read);
                EXPECT_EQ(out.vt, VTYPE_I4);
                EXPECT_EQ(out.lVal, 1);
                break;
        }
        ExpectMessages(c, {});
    }

    static vscale::VirtualScale* scale_;
};

vscale::VirtualScale* BadInput::scale_ = nullptr;

TEST_F(BadInput, EveryArgumentAndPropertyWithEveryVariant) {
    const int descriptors = OpenDescriptors();
    for (const HostSetup& setup : kSetups)
        for (const Target& t : Targets())
            for (int v = 0; v < vLast; ++v) {
                SCOPED_TRACE(std::string(setup.what) + ", " + t.what + " <- " + kVariantNames[v]);
                if (t.arg < 0)
                    PropertyCase(setup, t, static_cast<VariantId>(v));
                else
                    MethodCase(setup, t, static_cast<VariantId>(v));
                ASSERT_EQ(OpenDescriptors(), descriptors);
            }
}

// Slots that take an index, with the values that must find nothing; each
// call says whether the slot gave its "nothing" answer and wrote nothing.
struct IndexSlot {
    const char* what;
    std::vector<long> bad;
    bool (*refuses)(ILanguageExtenderBase* x, long i, tVariant* args);
};

const std::vector<long> kBadProps = {-1, propLast, kHigh, LONG_MIN, LONG_MAX};
const std::vector<long> kBadMethods = {-1, methLast, kHigh, LONG_MIN, LONG_MAX};
const std::vector<long> kBadAliases = {-1, 2, kHigh, LONG_MIN, LONG_MAX};
const std::vector<long> kBadParams = {-1, 3, kHigh, LONG_MIN, LONG_MAX};

const IndexSlot kIndexSlots[] = {
    {"GetPropName index", kBadProps,
     [](ILanguageExtenderBase* x, long i, tVariant*) { return !x->GetPropName(i, 0); }},
    {"GetPropName alias", kBadAliases,
     [](ILanguageExtenderBase* x, long i, tVariant*) { return !x->GetPropName(0, i); }},
    {"GetPropVal", kBadProps,
     [](ILanguageExtenderBase* x, long i, tVariant*) {
         tVariant v = Untouched();
         return !x->GetPropVal(i, &v) && IsUntouched(v);
     }},
    {"SetPropVal", kBadProps,
     [](ILanguageExtenderBase* x, long i, tVariant*) {
         tVariant v = Values::I4(1);
         return !x->SetPropVal(i, &v);
     }},
    {"IsPropReadable", kBadProps,
     [](ILanguageExtenderBase* x, long i, tVariant*) { return !x->IsPropReadable(i); }},
    {"IsPropWritable", kBadProps,
     [](ILanguageExtenderBase* x, long i, tVariant*) { return !x->IsPropWritable(i); }},
    {"GetMethodName index", kBadMethods,
     [](ILanguageExtenderBase* x, long i, tVariant*) { return !x->GetMethodName(i, 0); }},
    {"GetMethodName alias", kBadAliases,
     [](ILanguageExtenderBase* x, long i, tVariant*) { return !x->GetMethodName(0, i); }},
    {"GetNParams", kBadMethods,
     [](ILanguageExtenderBase* x, long i, tVariant*) { return x->GetNParams(i) == 0; }},
    {"GetParamDefValue method", kBadMethods,
     [](ILanguageExtenderBase* x, long i, tVariant*) {
         tVariant v = Untouched();
         return !x->GetParamDefValue(i, 1, &v) && v.vt == VTYPE_EMPTY;
     }},
    {"GetParamDefValue parameter", kBadParams,
     [](ILanguageExtenderBase* x, long i, tVariant*) {
         tVariant v = Untouched();
         return !x->GetParamDefValue(methSendItemTable, i, &v) && v.vt == VTYPE_EMPTY;
     }},
    {"HasRetVal", kBadMethods,
     [](ILanguageExtenderBase* x, long i, tVariant*) { return !x->HasRetVal(i); }},
    {"CallAsProc", kBadMethods,
     [](ILanguageExtenderBase* x, long i, tVariant* args) { return !x->CallAsProc(i, args, 12); }},
    {"CallAsFunc", kBadMethods,
     [](ILanguageExtenderBase* x, long i, tVariant* args) {
         tVariant r = Untouched();
         return !x->CallAsFunc(i, &r, args, 12) && IsUntouched(r);
     }},
};

TEST_F(BadInput, SlotsRefuseIndexesAndPointersTheyDoNotExpect) {
    Values pool;
    Component c;
    Point(c, pool);
    ILanguageExtenderBase* x = c.ext();
    const int accepted = scale_->ConnectionsAccepted();
    // Twelve good arguments, enough for any method, so a call that should
    // have been refused shows as a connection rather than as a bad read.
    std::vector<tVariant> args;
    for (int i = 0; i < 12; ++i) args.push_back(Values::I4(1));
    args[1] = pool.Str(u"Fish");

    for (const IndexSlot& slot : kIndexSlots)
        for (long i : slot.bad) {
            SCOPED_TRACE(std::string(slot.what) + " " + std::to_string(i));
            EXPECT_TRUE(slot.refuses(x, i, args.data()));
        }

    // Every method: no result variant, no argument array, one argument short,
    // and a procedure call of anything but ClearItemTable.
    for (long m = 0; m < methLast; ++m) {
        SCOPED_TRACE("method " + std::to_string(m));
        const long need = kMethods[m].params;
        EXPECT_FALSE(x->CallAsFunc(m, nullptr, args.data(), 12));
        if (m != methClearItemTable) {
            EXPECT_FALSE(x->CallAsProc(m, args.data(), 12));
        }
        if (need == 0) continue;
        tVariant r = Untouched();
        EXPECT_FALSE(x->CallAsFunc(m, &r, nullptr, need));
        EXPECT_FALSE(x->CallAsFunc(m, &r, args.data(), need - 1));
        EXPECT_TRUE(IsUntouched(r));
    }
    EXPECT_FALSE(x->GetPropVal(propScalesPort, nullptr));
    EXPECT_FALSE(x->SetPropVal(propScalesPort, nullptr));
    EXPECT_FALSE(x->GetParamDefValue(methSendItemTable, 1, nullptr));
    EXPECT_FALSE(x->RegisterExtensionAs(nullptr));
    EXPECT_EQ(x->FindProp(nullptr), -1);
    EXPECT_EQ(x->FindMethod(nullptr), -1);
    EXPECT_EQ(x->FindProp(u""), -1);
    EXPECT_EQ(x->FindMethod(u""), -1);
    c.object->SetLocale(nullptr);

    tVariant count = Values::Empty();
    x->GetPropVal(propItemTableCount, &count);
    EXPECT_EQ(count.lVal, 0);
    EXPECT_EQ(AcceptedSince(accepted, 0), 0);
    EXPECT_TRUE(c.memory.blocks.empty());
    ExpectMessages(c, {});
}

// Without a memory manager, and with one that refuses, nothing the host
// would own can be had: every name, the extension name and the address.
TEST_F(BadInput, NoHostMemoryNoNames) {
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "memory refused" : "no memory manager");
        Values pool;
        Component c(refuse, true);
        c.memory.refuse = refuse;
        ILanguageExtenderBase* x = c.ext();
        for (long alias = 0; alias < 2; ++alias) {
            for (long p = 0; p < propLast; ++p) EXPECT_EQ(x->GetPropName(p, alias), nullptr);
            for (long m = 0; m < methLast; ++m) EXPECT_EQ(x->GetMethodName(m, alias), nullptr);
        }
        WCHAR_T sentinel = 0;
        WCHAR_T* name = &sentinel;
        EXPECT_FALSE(x->RegisterExtensionAs(&name));
        EXPECT_EQ(name, &sentinel);
        tVariant a = pool.Str(u"127.0.0.1");
        EXPECT_TRUE(x->SetPropVal(propScalesIPAddress, &a));
        tVariant out = Untouched();
        EXPECT_FALSE(x->GetPropVal(propScalesIPAddress, &out));
        EXPECT_TRUE(IsUntouched(out));
        EXPECT_TRUE(c.memory.blocks.empty());
    }
}

}  // namespace

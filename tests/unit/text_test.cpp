// Host strings and numbers, diagnostics, message formatting and the item
// table.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include "addin/component.h"
#include "addin/strings.h"
#include "addin/tables.h"
#include "platform/variant.h"
#include "platform/wtext.h"
#include "tests/support/host_fixture.h"

using namespace testhost;

namespace {

CAddInNative& Inner(Host& h) { return *static_cast<CAddInNative*>(h.object); }

TEST(Strings, CopyWideString) {
    WCHAR_T* fresh = nullptr;
    CopyWideString(0, fresh, u"Fish");
    EXPECT_EQ(Text(fresh), u"Fish");
    delete[] fresh;

    WCHAR_T* empty = nullptr;
    CopyWideString(0, empty, u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], 0);
    delete[] empty;

    // Into caller's memory of exactly length + 1 units: nothing beyond it.
    WCHAR_T buf[8];
    for (WCHAR_T& u : buf) u = u'#';
    WCHAR_T* dest = buf;
    CopyWideString(5, dest, u"Fish");
    EXPECT_EQ(Text(buf), u"Fish");
    EXPECT_EQ(buf[5], u'#');
}

TEST(Strings, ToHostString) {
    Host h;
    tVariant v = h.values.I4(5);
    ASSERT_TRUE(ToHostString(&v, nullptr, Inner(h).m_memoryManager));
    EXPECT_EQ(v.vt, VTYPE_PWSTR);
    EXPECT_EQ(v.wstrLen, 0u);
    EXPECT_EQ(v.pwstrVal[0], 0);

    Host bare(false);
    tVariant w = bare.values.I4(5);
    EXPECT_FALSE(ToHostString(&w, u"x", Inner(bare).m_memoryManager));
    EXPECT_EQ(w.vt, VTYPE_I4);
}

TEST(Strings, FromHostString) {
    Values v;
    WCHAR_T* target = nullptr;

    tVariant empty = v.Str(u"");
    ASSERT_TRUE(FromHostString(&empty, target));
    EXPECT_EQ(Text(target), u"");

    // Units after an embedded zero are copied, by wstrLen.
    tVariant zero = v.Str(std::u16string(u"a\0b", 3));
    ASSERT_TRUE(FromHostString(&zero, target));
    EXPECT_EQ(target[0], u'a');
    EXPECT_EQ(target[1], 0);
    EXPECT_EQ(target[2], u'b');
    EXPECT_EQ(target[3], 0);

    // Any other type, and a string with units but no memory, leave no text.
    tVariant other[] = {v.PStr("a"), v.I4(1), v.Empty()};
    for (tVariant& o : other) {
        FromHostString(&empty, target);
        EXPECT_FALSE(FromHostString(&o, target));
        EXPECT_EQ(target, nullptr);
    }
    tVariant broken = v.Str(u"abc");
    broken.pwstrVal = nullptr;
    EXPECT_FALSE(FromHostString(&broken, target));
    EXPECT_EQ(target, nullptr);
}

// Number arguments and properties read by their type. Each row: the value,
// then what a 32-bit argument, a 16-bit argument and a number property make
// of it (kNo: refused).
TEST(Variants, NumbersByType) {
    const int64_t kNo = INT64_MIN;
    auto make = [](TYPEVAR vt, auto set) {
        tVariant v;
        memset(&v, 0, sizeof v);
        v.vt = vt;
        set(v);
        return v;
    };
    auto r8 = [&](double d) { return make(VTYPE_R8, [d](tVariant& v) { v.dblVal = d; }); };
    struct Row {
        const char* what;
        tVariant v;
        int64_t as32, as16, asProperty;
    } rows[] = {
        {"I4 1800", make(VTYPE_I4, [](tVariant& v) { v.lVal = 1800; }), 1800, 1800, 1800},
        {"R8 1800", r8(1800.0), 1800, 1800, 1800},
        {"R8 12.34", r8(12.34), 12, 12, kNo},
        {"R8 -0.9", r8(-0.9), 0, 0, kNo},
        {"R8 -5.5", r8(-5.5), 0xFFFFFFFB, 0xFFFB, kNo},
        {"R8 2^32 - 1", r8(4294967295.0), 0xFFFFFFFF, 0xFFFF, kNo},
        {"R8 2^32", r8(4294967296.0), kNo, 0, kNo},
        {"R8 -2^31", r8(-2147483648.0), 0x80000000, 0, -2147483647 - 1},
        {"R8 -2^31 - 1", r8(-2147483649.0), kNo, 0xFFFF, kNo},
        {"R8 70000", r8(70000.0), 70000, 4464, 70000},
        {"R8 2^62", r8(4611686018427387904.0), kNo, 0, kNo},
        {"R8 2^63", r8(9223372036854775808.0), kNo, kNo, kNo},
        {"R8 NaN", r8(NAN), kNo, kNo, kNo},
        {"R8 -inf", r8(-INFINITY), kNo, kNo, kNo},
        {"R4 2.75", make(VTYPE_R4, [](tVariant& v) { v.fltVal = 2.75f; }), 2, 2, kNo},
        {"R4 300", make(VTYPE_R4, [](tVariant& v) { v.fltVal = 300.0f; }), 300, 300, 300},
        {"I2 -5", make(VTYPE_I2, [](tVariant& v) { v.shortVal = -5; }), 0xFFFFFFFB, 0xFFFB, -5},
        {"I1 -1", make(VTYPE_I1, [](tVariant& v) { v.i8Val = -1; }), 0xFFFFFFFF, 0xFFFF, -1},
        {"UI1 200", make(VTYPE_UI1, [](tVariant& v) { v.ui8Val = 200; }), 200, 200, 200},
        {"UI2 65535", make(VTYPE_UI2, [](tVariant& v) { v.ushortVal = 65535; }), 65535, 65535,
         65535},
        {"UI4 3e9", make(VTYPE_UI4, [](tVariant& v) { v.ulVal = 3000000000u; }), 3000000000u,
         0x5E00, kNo},
        {"I8 2^40 + 7", make(VTYPE_I8, [](tVariant& v) { v.llVal = (1LL << 40) + 7; }), kNo, 7,
         kNo},
        {"I8 -1", make(VTYPE_I8, [](tVariant& v) { v.llVal = -1; }), 0xFFFFFFFF, 0xFFFF, -1},
        {"UI8 2^64 - 1", make(VTYPE_UI8, [](tVariant& v) { v.ullVal = ~0ull; }), kNo, kNo, kNo},
        {"EMPTY", make(VTYPE_EMPTY, [](tVariant& v) { v.lVal = 77; }), 0, 0, kNo},
        {"BOOL", make(VTYPE_BOOL, [](tVariant& v) { v.bVal = true; }), kNo, kNo, kNo},
        {"DATE", make(VTYPE_DATE, [](tVariant& v) { v.date = 5.0; }), kNo, kNo, kNo},
        {"PWSTR", make(VTYPE_PWSTR, [](tVariant& v) { v.wstrLen = 1; }), kNo, kNo, kNo},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        uint32_t a = 0;
        uint16_t b = 0;
        int32_t c = 12345;
        ASSERT_EQ(ReadNumber32(r.v, a), r.as32 != kNo);
        if (r.as32 != kNo) {
            EXPECT_EQ(a, static_cast<uint32_t>(r.as32));
        }
        ASSERT_EQ(ReadNumber16(r.v, b), r.as16 != kNo);
        if (r.as16 != kNo) {
            EXPECT_EQ(b, static_cast<uint16_t>(r.as16));
        }
        ASSERT_EQ(ReadWholeInt32(r.v, c), r.asProperty != kNo);
        EXPECT_EQ(c, r.asProperty != kNo ? r.asProperty : 12345);  // refused: unchanged
    }
}

// OLE dates, rounded to the nearest second; TM as it is.
TEST(Variants, Dates) {
    const double k050607 = (5 * 3600 + 6 * 60 + 7) / 86400.0;
    struct Row {
        double date;
        bool ok;
        int year, month, day, hour, minute, second;
    } rows[] = {
        {40972 + k050607, true, 2012, 3, 4, 5, 6, 7},
        {40972 + k050607 - 1e-4 / 86400, true, 2012, 3, 4, 5, 6, 7},  // 05:06:06.9999
        {40972 + k050607 + 0.49 / 86400, true, 2012, 3, 4, 5, 6, 7},
        {40972 + k050607 + 0.51 / 86400, true, 2012, 3, 4, 5, 6, 8},
        {40972 - 0.4 / 86400, true, 2012, 3, 4, 0, 0, 0},  // 23:59:59.6 the day before
        {36526, true, 2000, 1, 1, 0, 0, 0},
        {0, true, 1899, 12, 30, 0, 0, 0},
        {-1.25, true, 1899, 12, 29, 6, 0, 0},  // before the epoch: the day, then its time
        {-693593, true, 1, 1, 1, 0, 0, 0},
        {2958465.5, true, 9999, 12, 31, 12, 0, 0},
        {-693594, false, 0, 0, 0, 0, 0, 0},
        {2958466, false, 0, 0, 0, 0, 0, 0},
        {NAN, false, 0, 0, 0, 0, 0, 0},
        {INFINITY, false, 0, 0, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.date);
        tVariant v;
        memset(&v, 0, sizeof v);
        v.vt = VTYPE_DATE;
        v.date = r.date;
        tm t;
        ASSERT_EQ(ReadDate(v, t), r.ok);
        if (!r.ok) continue;
        EXPECT_EQ(t.tm_year + 1900, r.year);
        EXPECT_EQ(t.tm_mon + 1, r.month);
        EXPECT_EQ(t.tm_mday, r.day);
        EXPECT_EQ(t.tm_hour, r.hour);
        EXPECT_EQ(t.tm_min, r.minute);
        EXPECT_EQ(t.tm_sec, r.second);
    }
    Values values;
    tm t;
    tVariant tmDate = values.Date(2012, 3, 4, 5, 6, 7);
    ASSERT_TRUE(ReadDate(tmDate, t));
    EXPECT_EQ(t.tm_sec, 7);
    tVariant r8 = values.I4(0);
    r8.vt = VTYPE_R8;
    r8.dblVal = 40972.5;
    EXPECT_FALSE(ReadDate(r8, t));
}

TEST(Diagnostics, ReportToHost) {
    Host h(false);
    ReportToHost(Inner(h).m_hostConnection, 1006, u"dropped");  // no connection yet: nothing happens
    h.init()->Init(&h.connection);
    ReportToHost(Inner(h).m_hostConnection, 1005, u"Read 3 bytes\n");
    ASSERT_EQ(h.log().size(), 1u);
    EXPECT_EQ(h.log()[0].kind, 1005);
    EXPECT_EQ(h.log()[0].source, u"Addin.Orvel");
    EXPECT_EQ(h.log()[0].text, u"Read 3 bytes\n");
    EXPECT_EQ(h.log()[0].code, 0);
}

TEST(Diagnostics, FormatText) {
    WCHAR_T buf[kMessageCapacity];
    struct Row {
        const WCHAR_T* format;
        int number;
        const WCHAR_T* text;
        std::u16string expect;
    } rows[] = {
        {u"Socket failed: %d", -10054, nullptr, u"Socket failed: -10054"},
        {u"Wrote %d bytes\n", 0, nullptr, u"Wrote 0 bytes\n"},
        {u"%d", -2147483647 - 1, nullptr, u"-2147483648"},
        {u"Failed to connect: %s:%d", 70000, nullptr, u"Failed to connect: :70000"},
        {u"100%% %s", 0, u"done", u"100% done"},
    };
    for (const Row& r : rows) {
        os::FormatReport(buf, kMessageCapacity, r.format, r.text, r.number);
        EXPECT_EQ(Text(buf), r.expect);
    }
    // A long address is cut to 99 units and still terminated.
    std::u16string address(200, u'9');
    WCHAR_T guard[kMessageCapacity + 8];
    for (WCHAR_T& u : guard) u = u'#';
    os::FormatReport(guard, kMessageCapacity, u"Failed to connect: %s:%d", address.c_str(), 3001);
    EXPECT_EQ(Text(guard).size(), 99u);
    EXPECT_EQ(guard[kMessageCapacity], u'#');

    // A character of two units whose second would be unit 100 is left out
    // whole; one that ends at unit 99 stays.
    const std::u16string emoji = u"\U0001F600";
    for (size_t before : {79u, 78u}) {
        SCOPED_TRACE(before);
        const std::u16string text = std::u16string(before, u'A') + emoji + u"BBB";
        os::FormatReport(buf, kMessageCapacity, u"Failed to connect: %s:%d", text.c_str(), 1);
        const std::u16string got = Text(buf);
        const std::u16string kept = u"Failed to connect: " + std::u16string(before, u'A');
        EXPECT_EQ(got, before == 79 ? kept : kept + emoji);
        EXPECT_TRUE(got.back() < 0xD800 || got.back() >= 0xDC00);
    }
}

TEST(ItemTable, AddStoresEveryField) {
    Host h;
    Values& v = h.values;
    tVariant r = h.Call(u"ДобавитьАртикул",
                        {v.I4(-7), v.Str(u"Рыба"), v.I4(12345), v.Str(u"second"), v.I4(70000),
                         v.I4(2), v.I4(4), v.I4(5), v.I4(6), v.I4(7), v.I4(-1), v.I4(8)});
    EXPECT_EQ(Host::Code(r), 0);
    ASSERT_EQ(h.Get(u"ItemTableCount").lVal, 1);
    const ItemRecord& item = Inner(h).m_items.items[0];
    EXPECT_EQ(item.itemNumber, -7);
    EXPECT_EQ(Text(item.name), u"Рыба");
    EXPECT_EQ(Text(item.secondText), u"second");
    EXPECT_EQ(item.value, 12345);
    EXPECT_EQ(item.byteA, 4464);  // low 16 bits of 70000
    EXPECT_EQ(item.byteB, 2);
    EXPECT_EQ(item.wordB, 4);
    EXPECT_EQ(item.wordC, 5);
    EXPECT_EQ(item.wordD, 6);
    EXPECT_EQ(item.wordE, 7);
    EXPECT_EQ(item.wordA, 0xFFFF);
    EXPECT_EQ(item.wordF, 8);
}

TEST(ItemTable, NonTextNameIsAddedAbsent) {
    Host h;
    Values& v = h.values;
    tVariant r = h.Call(u"AddItem", {v.I4(1), v.I4(99), v.I4(0), v.Bool(true), v.I4(0),
                                     v.I4(0), v.I4(0), v.I4(0), v.I4(0), v.I4(0), v.I4(0),
                                     v.I4(0)});
    EXPECT_EQ(Host::Code(r), 0);
    EXPECT_EQ(Inner(h).m_items.items[0].name, nullptr);
    EXPECT_EQ(Inner(h).m_items.items[0].secondText, nullptr);
}

TEST(ItemTable, HoldsAtMost1999) {
    Host h;
    for (int i = 1; i <= 1999; ++i) ASSERT_EQ(Host::Code(h.AddItem(i, u"x")), 0);
    EXPECT_EQ(h.Get(u"ItemTableCount").lVal, 1999);
    bool called = false;
    tVariant r = h.Call(u"AddItem", std::vector<tVariant>(12, h.values.I4(0)), &called);
    EXPECT_TRUE(called);
    EXPECT_TRUE(IsUntouched(r));
    EXPECT_EQ(h.Get(u"ItemTableCount").lVal, 1999);

    EXPECT_TRUE(h.ext()->CallAsProc(2, nullptr, 0));
    EXPECT_EQ(h.Get(u"ItemTableCount").lVal, 0);
    h.AddItem(5, u"again");
    EXPECT_EQ(Inner(h).m_items.items[0].itemNumber, 5);
    EXPECT_TRUE(h.ext()->CallAsProc(2, nullptr, 0));
    EXPECT_TRUE(h.ext()->CallAsProc(2, nullptr, 0));  // empty table: nothing happens
    EXPECT_EQ(h.Get(u"ItemTableCount").lVal, 0);
}

}  // namespace

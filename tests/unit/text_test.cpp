// Host strings, diagnostics, message formatting and the item table.
#include <gtest/gtest.h>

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

TEST(Strings, FindName) {
    const WCHAR_T* table[] = {u"a", u"b", u"x", u"c", u"d", u"x"};
    EXPECT_EQ(FindName(table, 0, u"a"), -1);
    EXPECT_EQ(FindName(table, 6, u"x"), 2);
    EXPECT_EQ(FindName(table, 6, u"xx"), -1);
    EXPECT_EQ(FindName(table, 6, u""), -1);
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
        if (r.text)
            os::FormatText(buf, kMessageCapacity, r.format, r.text);
        else if (r.format[0] == u'F')
            os::FormatText(buf, kMessageCapacity, r.format, r.text, r.number);
        else
            os::FormatText(buf, kMessageCapacity, r.format, r.number);
        EXPECT_EQ(Text(buf), r.expect);
    }
    // A long address is cut to 99 units and still terminated.
    std::u16string address(200, u'9');
    WCHAR_T guard[kMessageCapacity + 8];
    for (WCHAR_T& u : guard) u = u'#';
    os::FormatText(guard, kMessageCapacity, u"Failed to connect: %s:%d", address.c_str(), 3001);
    EXPECT_EQ(Text(guard).size(), 99u);
    EXPECT_EQ(guard[kMessageCapacity], u'#');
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
    EXPECT_TRUE(Host::Untouched(r));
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

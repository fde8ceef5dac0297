// The component as the host sees it: exports, lifecycle, the property and
// method tables, and the dispatch.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

#include <new>
#include <sys/mman.h>
#include <unistd.h>

#include "addin/component.h"
#include "tests/support/host_fixture.h"

using namespace testhost;

// The component takes its copies with new (std::nothrow); this one can be
// told to refuse the n-th of them from now. ThreadSanitizer brings its own
// allocation functions, which cannot be replaced.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORVEL_OWN_ALLOCATOR 1
#endif
#endif
namespace {
// Counts down to the refused copy: 1 refuses the next nothrow new[], 2 the one after it, 0 refuses
// none. It counts such calls from anywhere in the process, so set it right before the call under
// test and put it back to 0 after.
int g_refuseNothrowIn = 0;
}

#if !defined(ORVEL_OWN_ALLOCATOR)
// Set to 2, the first call lowers it to 1 and allocates, the second lowers it to 0 and returns
// null, and later ones find 0 and allocate again, so one setting refuses one copy.
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    if (g_refuseNothrowIn > 0 && --g_refuseNothrowIn == 0) return nullptr;
    // A request for 0 bytes takes 1, because malloc(0) may return null, which the caller would
    // read as a refusal.
    return malloc(size ? size : 1);
}
// Every array form on malloc, so that each new[] meets its own delete[].
void* operator new[](size_t size) {
    // This form leaves the countdown alone, so a throwing new[] neither uses it up nor is refused
    // by it.
    if (void* p = malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete[](void* p) noexcept { free(p); }
// The compiler may call the sized form in place of the plain one, so both must free what malloc
// gave.
void operator delete[](void* p, size_t) noexcept { free(p); }
#endif

namespace {

// The cast is unchecked: it relies on GetClassObject having put a CAddInNative into the host's
// object, and on that object not being null.
CAddInNative& Inner(Host& h) { return *static_cast<CAddInNative*>(h.object); }

// The name does not choose the class: an empty, an unknown and a null name all give a component.
TEST(Exports, GetClassObjectCreatesWhateverTheName) {
    const WCHAR_T* names[] = {u"COrvelAddInNative", u"", u"Something else", nullptr};
    for (const WCHAR_T* name : names) {
        IComponentBase* slot = nullptr;
        EXPECT_NE(GetClassObject(name, &slot), 0);
        ASSERT_NE(slot, nullptr);
        // The two exports report success in opposite ways: creation returns nonzero, destruction
        // returns 0.
        EXPECT_EQ(DestroyObject(&slot), 0);
        EXPECT_EQ(slot, nullptr);
        // Destruction has cleared the slot, so a second call finds nothing and says -1 instead of
        // freeing twice.
        EXPECT_EQ(DestroyObject(&slot), -1);
    }
}

TEST(Exports, OccupiedOrMissingSlot) {
    IComponentBase* slot = nullptr;
    GetClassObject(u"x", &slot);
    IComponentBase* before = slot;
    // A slot that already holds a component is refused and left as it was; overwriting it would
    // lose the first component, which could then not be destroyed.
    EXPECT_EQ(GetClassObject(u"x", &slot), 0);
    EXPECT_EQ(slot, before);
    DestroyObject(&slot);

    EXPECT_EQ(GetClassObject(u"x", nullptr), 0);
    EXPECT_EQ(DestroyObject(nullptr), -1);
}

TEST(Exports, ClassNamesIsOneStablePointer) {
    const WCHAR_T* a = GetClassNames();
    EXPECT_EQ(Text(a), u"COrvelAddInNative");
    // Compares the pointers, not the text: a caller may keep the first one across further calls.
    EXPECT_EQ(GetClassNames(), a);
}

// Host(false) creates the component with neither a connection nor a memory manager, so these are
// the values of construction alone.
TEST(Lifecycle, FreshComponentDefaults) {
    Host h(false);
    CAddInNative& c = Inner(h);
    EXPECT_EQ(c.m_hostConnection, nullptr);
    EXPECT_EQ(c.m_memoryManager, nullptr);
    EXPECT_EQ(c.m_address, nullptr);
    EXPECT_EQ(c.m_port, 3001);
    EXPECT_EQ(c.m_items.count, 0u);
    EXPECT_EQ(c.m_socket, os::kInvalidSocket);
    EXPECT_FALSE(c.m_socketLog);
    EXPECT_EQ(c.m_socketTimeout, 5000);
    // A nonzero entry here shows that the table is filled by construction, before any request
    // needs it.
    EXPECT_EQ(c.m_crcTable[1], 0x1021);
    EXPECT_EQ(h.init()->GetInfo(), 2000);
}

TEST(Lifecycle, InitAndMemoryManager) {
    Host h(false);
    TestConnection conn;
    TestMemory mem;
    EXPECT_TRUE(h.init()->Init(&conn));
    EXPECT_TRUE(h.init()->setMemManager(&mem));
    // Null returns false but still takes effect: the stored pointer is dropped, so the component
    // does not go on using a connection or manager that the host has withdrawn.
    EXPECT_FALSE(h.init()->Init(nullptr));
    EXPECT_FALSE(h.init()->setMemManager(nullptr));
    EXPECT_EQ(Inner(h).m_hostConnection, nullptr);
    EXPECT_EQ(Inner(h).m_memoryManager, nullptr);
    // Both pointers are null by now. Nothing is checked here beyond the calls returning, the one
    // with a null locale included.
    h.init()->Done();
    h.locale()->SetLocale(u"C");
    h.locale()->SetLocale(nullptr);
}

TEST(Lifecycle, RegisterExtensionAs) {
    Host h(false);
    WCHAR_T* name = nullptr;
    // The name is handed out in a block of the host's memory, so with no manager attached there is
    // nothing to put it in.
    EXPECT_FALSE(h.ext()->RegisterExtensionAs(&name));
    EXPECT_EQ(name, nullptr);

    TestMemory mem;
    h.init()->setMemManager(&mem);
    ASSERT_TRUE(h.ext()->RegisterExtensionAs(&name));
    EXPECT_EQ(Text(name), u"VantrelOrvel");
    // One block for the one name. It stays in mem.blocks and is freed with mem, so the test does
    // not free the name itself.
    EXPECT_EQ(mem.blocks.size(), 1u);

    // A refused allocation is a failure, not a success with nothing in it.
    mem.refuse = true;
    // A fresh pointer, since name still holds the earlier block and could not show what a refused
    // call leaves behind.
    WCHAR_T* other = nullptr;
    EXPECT_FALSE(h.ext()->RegisterExtensionAs(&other));
    EXPECT_EQ(other, nullptr);
}

// Deleting through a base is right only if that base has a virtual destructor, and a base that
// does not sit at the start of the object needs its pointer adjusted back. There is no EXPECT
// here: a mistake shows as a crash or in a memory checker.
TEST(Lifecycle, DestroyThroughEveryFace) {
    for (int face = 0; face < 3; ++face) {
        IComponentBase* slot = nullptr;
        GetClassObject(u"", &slot);
        CAddInNative* c = static_cast<CAddInNative*>(slot);
        Values v;
        // Method 0 is AddItem with its 12 arguments; the two strings give the component text of
        // its own to release.
        tVariant args[12] = {v.I4(1), v.Str(u"Fish"), v.I4(1), v.Str(u"second"), v.I4(0),
                             v.I4(0), v.I4(0), v.I4(0), v.I4(0), v.I4(0), v.I4(0), v.I4(0)};
        tVariant result = v.Empty();
        c->CallAsFunc(0, &result, args, 12);  // a held item is released too
        if (face == 0) delete static_cast<IInitDoneBase*>(c);
        if (face == 1) delete static_cast<ILanguageExtenderBase*>(c);
        if (face == 2) delete static_cast<LocaleBase*>(c);
    }
}

// Both components are alive at once, so a port or an item table shared between instances would
// show through b.
TEST(Lifecycle, ComponentsAreIndependent) {
    Host a, b;
    a.Set(u"ScalesPort", a.values.I4(4000));
    a.AddItem(1, u"Fish");
    EXPECT_EQ(b.Get(u"ScalesPort").lVal, 3001);
    EXPECT_EQ(b.Get(u"ItemTableCount").lVal, 0);
    EXPECT_EQ(a.Get(u"ItemTableCount").lVal, 1);
}

// One property as the host must find it: its number, the names under alias 0 and alias 1, and
// whether it can be written. Where both aliases are the same, the property has a single name.
struct PropRow {
    long index;
    const char16_t* alias0;
    const char16_t* alias1;
    bool writable;
};
const PropRow kProps[] = {
    {0, u"ScalesIPAddress", u"IPАдрес", true},
    {1, u"ScalesPort", u"Порт", true},
    {2, u"ItemTableCount", u"РазмерТаблицыАртикулов", false},
    {3, u"SocketTimeout", u"SocketTimeout", true},
    {4, u"SocketLog", u"SocketLog", true},
};

TEST(Properties, Table) {
    Host h;
    // Tied to the rows of kProps and to the 5 used below as the first index past the end; a new
    // property changes all three.
    EXPECT_EQ(h.ext()->GetNProps(), 5);
    for (const PropRow& p : kProps) {
        SCOPED_TRACE(p.index);
        EXPECT_EQ(h.ext()->FindProp(p.alias0), p.index);
        EXPECT_EQ(h.ext()->FindProp(p.alias1), p.index);
        // The name comes back in memory from the host's manager, so this needs an attached Host;
        // h.memory frees the blocks when h goes.
        EXPECT_EQ(Text(h.ext()->GetPropName(p.index, 0)), p.alias0);
        EXPECT_EQ(Text(h.ext()->GetPropName(p.index, 1)), p.alias1);
        EXPECT_TRUE(h.ext()->IsPropReadable(p.index));
        EXPECT_EQ(h.ext()->IsPropWritable(p.index), p.writable);
    }
    // "IP" is Latin in the alias-1 name.
    EXPECT_EQ(h.ext()->FindProp(u"ІPАдрес"), -1);
    // Lookup is exact: another letter case or a trailing space is a miss.
    for (const char16_t* name : {u"scalesport", u"SOCKETLOG", u"Порт ", u""})
        EXPECT_EQ(h.ext()->FindProp(name), -1);
    EXPECT_EQ(h.ext()->FindProp(nullptr), -1);
    for (long i : {-1L, 5L}) {
        EXPECT_FALSE(h.ext()->IsPropReadable(i));
        EXPECT_FALSE(h.ext()->IsPropWritable(i));
        // The 7 is a marker: a refused read must leave the caller's variant as it was.
        tVariant v = h.values.I4(7);
        EXPECT_FALSE(h.ext()->GetPropVal(i, &v));
        EXPECT_FALSE(h.ext()->SetPropVal(i, &v));
        EXPECT_EQ(v.lVal, 7);
    }
    EXPECT_EQ(h.ext()->GetPropName(5, 0), nullptr);
    EXPECT_EQ(h.ext()->GetPropName(-1, 0), nullptr);
    // The alias has its own range, 0 and 1; outside it even a valid property has no name.
    EXPECT_EQ(h.ext()->GetPropName(0, 2), nullptr);
    EXPECT_EQ(h.ext()->GetPropName(0, -1), nullptr);
}

TEST(Properties, Defaults) {
    Host h;
    tVariant a = h.Get(u"ScalesIPAddress");
    EXPECT_EQ(a.vt, VTYPE_PWSTR);
    // An address that was never set reads as an empty string, not as a failure. Text() also turns
    // a null pointer into an empty string, so the type and this length carry the check.
    EXPECT_EQ(a.wstrLen, 0u);
    EXPECT_EQ(Text(a.pwstrVal), u"");
    EXPECT_EQ(h.Get(u"ScalesPort").lVal, 3001);
    EXPECT_EQ(h.Get(u"ItemTableCount").lVal, 0);
    EXPECT_EQ(h.Get(u"SocketTimeout").lVal, 5000);
    tVariant log = h.Get(u"SocketLog");
    EXPECT_EQ(log.vt, VTYPE_BOOL);
    EXPECT_FALSE(log.bVal);
}

TEST(Properties, ReadWritesOnlyTypeAndValue) {
    Host h;
    tVariant v;
    // With 0x5A in each byte a stray write becomes visible: cbElements, four bytes wide, must
    // still read 0x5A5A5A5A after the call.
    memset(&v, 0x5A, sizeof v);
    ASSERT_TRUE(h.ext()->GetPropVal(1, &v));
    EXPECT_EQ(v.vt, VTYPE_I4);
    EXPECT_EQ(v.lVal, 3001);
    EXPECT_EQ(v.cbElements, 0x5A5A5A5Au);
}

TEST(Properties, Writes) {
    Host h;
    Values& v = h.values;
    // The rows run in order on one component, so a refused write must read back what the last
    // accepted one left: the string "3002" leaves the port at 70000. The setters check the type
    // and not the range, which is why -5 and 70000 are kept as given.
    struct Row {
        const char16_t* prop;
        tVariant value;
        bool accepted;
        int32_t readBack;  // for the integers
    } rows[] = {
        {u"ScalesPort", v.I4(0), true, 0},
        {u"ScalesPort", v.I4(-5), true, -5},
        {u"ScalesPort", v.I4(70000), true, 70000},
        {u"ScalesPort", v.Str(u"3002"), false, 70000},
        {u"SocketTimeout", v.I4(-1), true, -1},
        {u"SocketTimeout", v.Bool(true), false, -1},
        {u"ItemTableCount", v.I4(5), false, 0},
    };
    for (Row& r : rows) {
        // Narrowing unit by unit loses nothing here, as the property names in the rows are ASCII.
        SCOPED_TRACE(std::string(r.prop, r.prop + std::char_traits<char16_t>::length(r.prop)));
        EXPECT_EQ(h.Set(r.prop, r.value), r.accepted);
        EXPECT_EQ(h.Get(r.prop).lVal, r.readBack);
    }
    EXPECT_TRUE(h.Set(u"SocketLog", v.Bool(true)));
    EXPECT_TRUE(h.Get(u"SocketLog").bVal);
    // Had the 0 been converted to a boolean, the log would now be off; that it stays on shows the
    // integer was refused.
    EXPECT_FALSE(h.Set(u"SocketLog", v.I4(0)));
    EXPECT_TRUE(h.Get(u"SocketLog").bVal);
}

TEST(Properties, Address) {
    Host h;
    {
        std::u16string host = u"192.168.0.10";
        // Built by hand and not with values.Str, whose buffer lives as long as h: the test needs a
        // string it can overwrite after the write.
        tVariant s = h.values.Empty();
        s.vt = VTYPE_PWSTR;
        s.pwstrVal = &host[0];
        s.wstrLen = static_cast<uint32_t>(host.size());
        EXPECT_TRUE(h.ext()->SetPropVal(0, &s));
        host.assign(host.size(), u'x');  // the host's string may go right after the write
    }
    // Written by index 0 and read by the second name, which is the same property. The length of 12
    // counts the characters without a terminator.
    tVariant a = h.Get(u"IPАдрес");
    EXPECT_EQ(Text(a.pwstrVal), u"192.168.0.10");
    EXPECT_EQ(a.wstrLen, 12u);

    // A refused write leaves no address at all.
    EXPECT_FALSE(h.Set(u"ScalesIPAddress", h.values.I4(1)));
    // Unlike the port or the timeout, which keep their old value, a refused address is forgotten,
    // so a later request cannot go to the previous scale.
    EXPECT_EQ(h.Get(u"ScalesIPAddress").wstrLen, 0u);
    EXPECT_TRUE(h.Set(u"ScalesIPAddress", h.values.Str(u"10.0.0.1")));
    EXPECT_FALSE(h.Set(u"ScalesIPAddress", h.values.PStr("10.0.0.2")));
    EXPECT_EQ(Inner(h).m_address, nullptr);
}

TEST(Properties, AddressReadNeedsHostMemory) {
    Host h;
    h.Set(u"ScalesIPAddress", h.values.Str(u"127.0.0.1"));
    // The address was stored while memory was available. Reading it takes a new block for the
    // host's copy, so the read can fail although the property is set.
    h.memory.refuse = true;
    tVariant v = h.values.I4(9);
    EXPECT_FALSE(h.ext()->GetPropVal(0, &v));
    // The type is still the one put in above: a failed read does not leave a half-written string
    // variant.
    EXPECT_EQ(v.vt, VTYPE_I4);
    EXPECT_EQ(h.ext()->GetPropName(0, 0), nullptr);

    // No manager at all must behave like one that refuses, and not be called through a null
    // pointer.
    Host bare(false);
    EXPECT_FALSE(bare.ext()->GetPropVal(0, &v));
    EXPECT_EQ(bare.ext()->GetPropName(0, 0), nullptr);
    EXPECT_EQ(bare.ext()->GetMethodName(0, 0), nullptr);
}

// One method as the host must find it. The params value is the argument count a call has to bring,
// and retVal decides whether the method is called as a function or as a procedure.
struct MethodRow {
    long index;
    const char16_t* alias0;
    const char16_t* alias1;
    long params;
    bool retVal;
};
const MethodRow kMethods[] = {
    {0, u"AddItem", u"ДобавитьАртикул", 12, true},
    {1, u"ВыгрузитьТаблицуАртикулов", u"ВыгрузитьТаблицуАртикулов", 3, true},
    {2, u"ОчиститьТаблицуАртикулов", u"ОчиститьТаблицуАртикулов", 0, false},
    {3, u"ВыгрузитьДополнительноеОписание", u"УстановитьДополнительноеОписание", 2, true},
    {4, u"ВыгрузитьFixedKey", u"УстановитьFixedKey", 2, true},
    {5, u"ЗагрузитьТаблицуАртикулов", u"ЗагрузитьТаблицуАртикулов", 2, true},
    {6, u"УстановитьБегущуюСтроку", u"УстановитьБегущуюСтроку", 1, true},
    {7, u"УстановитьНалог", u"УстановитьНалог", 2, true},
    {8, u"УстановитьТару", u"УстановитьТару", 2, true},
    {9, u"УстановитьГруппуТоваров", u"УстановитьГруппуТоваров", 2, true},
    {10, u"УстановитьШтрихкод", u"УстановитьШтрихкод", 2, true},
    {11, u"УстановитьПродавца", u"УстановитьПродавца", 2, true},
    {12, u"УстановитьНазваниеМагазина", u"УстановитьНазваниеМагазина", 1, true},
    {13, u"УстановитьДатаВремя", u"УстановитьДатаВремя", 1, true},
    {14, u"УдалитьВсеАртикулы", u"УдалитьВсеАртикулы", 0, true},
};

TEST(Methods, Table) {
    Host h;
    // Tied to the rows of kMethods and to the 15 used as the first index past the end, here and in
    // the dispatch test.
    EXPECT_EQ(h.ext()->GetNMethods(), 15);
    for (const MethodRow& m : kMethods) {
        SCOPED_TRACE(m.index);
        EXPECT_EQ(h.ext()->FindMethod(m.alias0), m.index);
        EXPECT_EQ(h.ext()->FindMethod(m.alias1), m.index);
        EXPECT_EQ(Text(h.ext()->GetMethodName(m.index, 0)), m.alias0);
        EXPECT_EQ(Text(h.ext()->GetMethodName(m.index, 1)), m.alias1);
        EXPECT_EQ(h.ext()->GetNParams(m.index), m.params);
        EXPECT_EQ(h.ext()->HasRetVal(m.index), m.retVal);
    }
    for (long i : {-1L, 15L}) {
        EXPECT_EQ(h.ext()->GetMethodName(i, 0), nullptr);
        // An unknown index yields harmless answers and not an error: no name, 0 parameters, no
        // return value.
        EXPECT_EQ(h.ext()->GetNParams(i), 0);
        EXPECT_FALSE(h.ext()->HasRetVal(i));
    }
    EXPECT_EQ(h.ext()->GetMethodName(0, 2), nullptr);
}

TEST(Methods, FindIsExact) {
    Host h;
    const char16_t* misses[] = {
        u"additem", u"AddItem ", u" AddItem", u"", u"ДобавитьАртикулы",
        u"УстановитьFіxedKey",  // Cyrillic і in place of Latin i
        u"УстановитьFixedКey",  // Cyrillic К in place of Latin K
    };
    for (const char16_t* name : misses) EXPECT_EQ(h.ext()->FindMethod(name), -1);
    EXPECT_EQ(h.ext()->FindMethod(nullptr), -1);
}

TEST(Methods, DefaultValues) {
    Host h;
    // Method 1 has defaults for its last two parameters, 1 and 0, and none for its first. The last
    // two rows ask for a method that does not exist and for a fourth parameter of a method with
    // three. Host::Call fills omitted arguments from these same defaults.
    struct Row {
        long method, param;
        bool has;
        int32_t value;
    } rows[] = {{1, 0, false, 0}, {1, 1, true, 1}, {1, 2, true, 0},
                {0, 0, false, 0}, {20, 1, false, 0}, {1, 3, false, 0}};
    for (const Row& r : rows) {
        tVariant v = h.values.I4(77);
        EXPECT_EQ(h.ext()->GetParamDefValue(r.method, r.param, &v), r.has);
        if (r.has) {
            EXPECT_EQ(v.vt, VTYPE_I4);
            EXPECT_EQ(v.lVal, r.value);
        } else {
            // A miss still writes the type, as empty, but leaves the value bytes alone, so the 77
            // survives.
            EXPECT_EQ(v.vt, VTYPE_EMPTY);
            EXPECT_EQ(v.lVal, 77);
        }
    }
}

// No handler reads an argument beyond its row's parameter count: the
// arguments end where a page the process may not touch begins, so such a
// read faults. Empty arguments read as 0 and keep every handler reading up to
// its last argument; with no address set nothing reaches the network.
TEST(Methods, HandlersReadOnlyTheirParameters) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Two pages side by side: the first holds the arguments, the second is closed to all access by
    // the mprotect below.
    void* pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    char* guard = static_cast<char*>(pages) + page;
    ASSERT_EQ(mprotect(guard, page, PROT_NONE), 0);
    Host h;
    for (long m = 0; m < h.ext()->GetNMethods(); ++m) {
        SCOPED_TRACE(m);
        const long n = h.ext()->GetNParams(m);
        // Places the n arguments so that the last one ends at the guard page: with n = 2, args[1]
        // is the last readable variant and args[2] would fault. With n = 0 args is the guard
        // itself, and the memset of 0 bytes touches nothing.
        tVariant* args = reinterpret_cast<tVariant*>(guard) - n;
        memset(args, 0, n * sizeof *args);
        tVariant result = h.values.Empty();
        // True means the method was dispatched, not that it succeeded; a handler's own verdict
        // goes into the result. The one method without a return value has to go through
        // CallAsProc.
        EXPECT_TRUE(h.ext()->HasRetVal(m) ? h.ext()->CallAsFunc(m, &result, args, n)
                                          : h.ext()->CallAsProc(m, args, n));
    }
    munmap(pages, 2 * page);
}

TEST(Dispatch, ProcAndFuncRouting) {
    Host h;
    h.AddItem(1, u"Fish");
    tVariant result = Untouched();
    // Method 2 clears the table and returns nothing, so it is refused as a function. The item
    // still counted on the next line shows that it did not run.
    EXPECT_FALSE(h.ext()->CallAsFunc(2, &result, nullptr, 0));
    EXPECT_EQ(h.Get(u"ItemTableCount").lVal, 1);
    EXPECT_FALSE(h.ext()->CallAsProc(0, nullptr, 0));
    EXPECT_FALSE(h.ext()->CallAsFunc(15, &result, nullptr, 0));
    EXPECT_FALSE(h.ext()->CallAsFunc(-1, &result, nullptr, 0));
    EXPECT_TRUE(IsUntouched(result));
    // The same method called as a procedure does run, and the count drops to 0.
    EXPECT_TRUE(h.ext()->CallAsProc(2, nullptr, 0));
    EXPECT_EQ(h.Get(u"ItemTableCount").lVal, 0);
}

TEST(Dispatch, ShortOrMissingArgumentsAreRefused) {
    Host h;
    tVariant args[12];
    for (tVariant& a : args) a = h.values.I4(1);
    tVariant result = Untouched();
    // A count of 12 does not help when the array itself is missing; the pointer is checked as well
    // as the count.
    EXPECT_FALSE(h.ext()->CallAsFunc(0, &result, nullptr, 12));
    EXPECT_FALSE(h.ext()->CallAsFunc(0, &result, args, 11));
    EXPECT_FALSE(h.ext()->CallAsFunc(10, &result, args, 1));
    EXPECT_FALSE(h.ext()->CallAsFunc(0, nullptr, args, 12));
    EXPECT_TRUE(IsUntouched(result));
    EXPECT_EQ(h.Get(u"ItemTableCount").lVal, 0);
    // Such calls are turned away before a handler runs: they return false and leave no diagnostic.
    EXPECT_TRUE(h.log().empty());
}

TEST(Dispatch, BarCodeOnlyReports) {
    Host h;
    // The message gives the type of the first argument, not its value: 22 is a wide string and 3 a
    // 32-bit integer, which is why the 5 does not appear.
    for (auto first : {h.values.Str(u"4600000000000"), h.values.I4(5)}) {
        bool called = false;
        tVariant r = h.Call(u"УстановитьШтрихкод", {first, h.values.I4(0)}, &called);
        EXPECT_TRUE(called);
        // The call counts as made, yet the result stays as the host passed it, so no code can be
        // read from it.
        EXPECT_TRUE(IsUntouched(r));
    }
    ASSERT_EQ(h.log().size(), 2u);
    EXPECT_EQ(h.log()[0].text, u"methSendBarCode: 22");
    EXPECT_EQ(h.log()[1].text, u"methSendBarCode: 3");
    EXPECT_EQ(h.log()[0].kind, 1006);
    EXPECT_EQ(h.log()[0].source, u"Addin.Orvel");
    EXPECT_EQ(h.log()[0].code, 0);
}

TEST(Dispatch, DateTimeWantsADate) {
    Host h;
    for (auto arg : {h.values.Str(u"2012-03-04"), h.values.I4(20120304)}) {
        tVariant r = h.Call(u"УстановитьДатаВремя", {arg});
        // Text and numbers that look like dates are not converted. Code() maps a result that is no
        // integer to -100 or below, so an unwritten one cannot pass for the 4.
        EXPECT_EQ(Host::Code(r), 4);
    }
    EXPECT_TRUE(h.log().empty());  // and no connection was tried
}

TEST(Dispatch, TextCommandsRefuseNonText) {
    Host h;
    struct Row {
        const char16_t* method;
        std::vector<tVariant> args;
    } rows[] = {
        {u"УстановитьБегущуюСтроку", {h.values.I4(1)}},
        {u"УстановитьНазваниеМагазина", {h.values.PStr("shop")}},
        {u"УстановитьГруппуТоваров", {h.values.I4(1), h.values.I4(2)}},
        {u"УстановитьПродавца", {h.values.I4(1), h.values.Bool(true)}},
        {u"ВыгрузитьДополнительноеОписание", {h.values.I4(1), h.values.Empty()}},
    };
    for (Row& r : rows) EXPECT_TRUE(IsUntouched(h.Call(r.method, r.args)));
    EXPECT_TRUE(h.log().empty());
}

// A text that cannot be kept (no memory) is not silently left out: the item
// is not added, its own message says which argument, and the result stays as
// the host passed it, as for a full table.
TEST(Dispatch, AddItemWhoseTextCannotBeKept) {
#if defined(ORVEL_OWN_ALLOCATOR)
    GTEST_SKIP() << "no allocator of the test's own under ThreadSanitizer";
#endif
    struct Row {
        int refuse;  // which copy fails: 1 the name, 2 the second text
        const char16_t* message;
    } const rows[] = {
        {1, u"AddItem: not enough memory for argument 2"},
        {2, u"AddItem: not enough memory for argument 4"},
    };
    for (const Row& row : rows) {
        Host h;
        std::vector<tVariant> args = {h.values.I4(1), h.values.Str(u"Fish"), h.values.I4(0),
                                      h.values.Str(u"second")};
        for (int i = 4; i < 12; ++i) args.push_back(h.values.I4(0));
        // Set after the arguments are built, so that the countdown meets the component's copies:
        // the name first, then the second text.
        g_refuseNothrowIn = row.refuse;
        tVariant r = h.Call(u"AddItem", args);
        g_refuseNothrowIn = 0;
        EXPECT_TRUE(IsUntouched(r));
        // With refuse at 2 the name had already been copied when the second text failed; the
        // half-made item must not be counted.
        EXPECT_EQ(Host::Code(h.Get(u"ItemTableCount")), 0);
        ASSERT_EQ(h.log().size(), 1u);
        EXPECT_EQ(h.log()[0].text, row.message);
        EXPECT_EQ(h.log()[0].kind, 1006);
        // The same arguments serve again, as their strings belong to h.values and not to the
        // failed call.
        EXPECT_EQ(Host::Code(h.Call(u"AddItem", args)), 0) << "memory back, the item goes in";
    }
}

// A batch size with 0 in its low 16 bits is shown as the script gave it
// (its whole part), never as a number it did not pass.
TEST(Dispatch, BatchSizeRefusedAsGiven) {
    Host h;
    // One item is held, so an empty table cannot be the reason for the refusal.
    h.AddItem(1, u"Fish");
    auto i8 = [&](int64_t x) {
        tVariant v = h.values.Empty();
        v.vt = VTYPE_I8;
        v.llVal = x;
        return v;
    };
    auto r8 = [&](double x) {
        tVariant v = h.values.Empty();
        v.vt = VTYPE_R8;
        v.dblVal = x;
        return v;
    };
    // Each whole part is a multiple of 65536, so its low 16 bits are 0: 65536.9 is cut to 65536,
    // which is 0x10000. The 2147483648 is one above the 32-bit maximum and would turn negative if
    // the message were made from an int32.
    struct Row {
        tVariant batch;
        const char16_t* message;
    } const rows[] = {
        {h.values.I4(0), u"Invalid batchSize: 0"},
        {r8(65536.9), u"Invalid batchSize: 65536"},
        {h.values.I4(-65536), u"Invalid batchSize: -65536"},
        {i8(2147483648), u"Invalid batchSize: 2147483648"},
        {r8(1e18), u"Invalid batchSize: 1000000000000000000"},
        {i8(-(int64_t(1) << 40)), u"Invalid batchSize: -1099511627776"},
    };
    for (const Row& row : rows) {
        h.log().clear();
        // Only the batch size is given; Call fills the other two arguments with their defaults.
        EXPECT_EQ(Host::Code(h.Call(u"ВыгрузитьТаблицуАртикулов", {row.batch})), 4);
        ASSERT_EQ(h.log().size(), 1u);
        EXPECT_EQ(h.log()[0].text, row.message);
    }
}

// A number beyond its argument's range is told apart from one that is no
// number at all.
TEST(Dispatch, NumberOutOfRangeOrNotANumber) {
    Host h;
    auto r8 = [&](double x) {
        tVariant v = h.values.Empty();
        v.vt = VTYPE_R8;
        v.dblVal = x;
        return v;
    };
    tVariant big = h.values.Empty();
    big.vt = VTYPE_I8;
    big.llVal = 5000000000;
    tVariant huge = h.values.Empty();
    huge.vt = VTYPE_UI8;
    // All 64 bits set: the largest unsigned value, which would pass for -1 if it were read as
    // signed.
    huge.ullVal = ~0ull;
    // Infinity counts as a number too large or too small, while NaN and the text "1" are no
    // numbers. 1e19 is beyond even 64 signed bits, so the range has to be checked before the
    // double is converted.
    struct Row {
        tVariant number;
        const char16_t* message;
    } const rows[] = {
        {big, u"ВыгрузитьFixedKey: argument 1 is out of range"},
        {r8(1e19), u"ВыгрузитьFixedKey: argument 1 is out of range"},
        {r8(-INFINITY), u"ВыгрузитьFixedKey: argument 1 is out of range"},
        {huge, u"ВыгрузитьFixedKey: argument 1 is out of range"},
        {r8(NAN), u"ВыгрузитьFixedKey: argument 1 is not a number"},
        {h.values.Str(u"1"), u"ВыгрузитьFixedKey: argument 1 is not a number"},
    };
    for (const Row& row : rows) {
        h.log().clear();
        // The second argument is valid, so the complaint can concern only the first; the messages
        // count arguments from 1.
        EXPECT_EQ(Host::Code(h.Call(u"ВыгрузитьFixedKey", {row.number, h.values.I4(1)})), 4);
        ASSERT_EQ(h.log().size(), 1u);
        EXPECT_EQ(h.log()[0].text, row.message);
    }
}

}  // namespace

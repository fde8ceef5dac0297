// A stand-in for the platform: loads the add-in library, creates components
// through its exports and calls every operation by its position in the
// virtual tables, with the platform's binary layout for this target. It
// declares the whole interface itself and shares no header with the library,
// so a slot order, calling convention, integer width or variant layout that
// differs from the platform's shows up here as a failed or crashed check.
//
//   abi_host LIBRARY                 the interface checks
//   abi_host LIBRARY --scale PORT    every scale command against a virtual
//                                    scale listening on 127.0.0.1:PORT
//   abi_host LIBRARY --locale        SetLocale leaves the process's own
//                                    number formatting alone (exit 77: no
//                                    Russian locale to try it with)
#include <locale.h>
#include <math.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#if defined(_WIN32)
#include <winsock2.h>
#include <windows.h>
// Defined as 1 or 0 on every target, not merely present or absent, because the layout asserts
// below use it as a value in ordinary expressions as well as in #if.
#define HOST_WINDOWS 1
#define DTOR_SLOTS 1     // the scalar deleting destructor
#define UNION_BYTES 40   // struct tm (36) rounded up to 8
#if defined(_WIN64)
#define CC
#define DTOR_CC
#else
// With stdcall the called function pops its own arguments. The function pointer types below must
// carry this, or a call through a slot would leave the 32-bit stack off balance; the other targets
// need no marker.
#define CC __attribute__((stdcall))
#define DTOR_CC __attribute__((thiscall))
#endif
#else
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#define HOST_WINDOWS 0
#define DTOR_SLOTS 2     // complete-object, then deleting destructor
#define UNION_BYTES 56   // glibc's struct tm
#define CC
#endif

#if defined(__SANITIZE_ADDRESS__)
// Switches off the crash handler further down, so that a fault reaches the sanitizer and not
// OnCrash.
#define UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ASAN 1
#endif
#endif

// ---------------------------------------------------------------------------
// The platform's types, as this target lays them out.

typedef uint16_t wch;  // one 16-bit string unit

enum {
    VTYPE_EMPTY = 0,
    VTYPE_I2 = 2,
    VTYPE_I4 = 3,
    VTYPE_R4 = 4,
    VTYPE_R8 = 5,
    VTYPE_DATE = 6,
    VTYPE_TM = 7,
    VTYPE_PSTR = 8,
    VTYPE_BOOL = 11,
    VTYPE_I1 = 13,
    VTYPE_UI1 = 14,
    VTYPE_UI2 = 15,
    VTYPE_UI4 = 16,
    VTYPE_I8 = 17,
    VTYPE_PWSTR = 22,
};

// The union comes first and the tag last. On Windows the union takes 40 bytes, cbElements sits at
// 40 and vt at 44, and two bytes of padding bring the size to 48; elsewhere it is 56, 56, 60 and
// 64. The raw member pins the union to UNION_BYTES, since struct tm alone would give 36 on
// Windows.
typedef struct {
    union {
        int32_t lVal;
        uint8_t bVal;
        int8_t i8Val;
        int16_t shortVal;
        uint16_t ushortVal;
        uint32_t ulVal;
        int64_t llVal;
        float fltVal;
        double dblVal;
        struct tm tmVal;
        struct {
            wch* pwstrVal;
            uint32_t wstrLen;
        } w;
        struct {
            char* pstrVal;
            uint32_t strLen;
        } s;
        int64_t align8;
        unsigned char raw[UNION_BYTES];
    } u;
    uint32_t cbElements;
    uint16_t vt;
} tVariant;

// These stop the build when the compiler lays the variant out differently. Without them a wrong
// offset would show up later as checks that fail, or pass, for reasons that have nothing to do
// with the library.
_Static_assert(sizeof(tVariant) == (HOST_WINDOWS ? 48 : 64), "variant size");
_Static_assert(offsetof(tVariant, vt) == (HOST_WINDOWS ? 44 : 60), "vt offset");
_Static_assert(offsetof(tVariant, cbElements) == (HOST_WINDOWS ? 40 : 56), "cbElements offset");
_Static_assert(offsetof(tVariant, u.w.wstrLen) == sizeof(void*), "wstrLen offset");
_Static_assert(sizeof(struct tm) <= UNION_BYTES, "struct tm fits the union");
// Indexes, counts and result codes cross the interface as C long. Where long has 8 bytes, a -1
// handed back in 32 bits only could read as 4294967295, which is why the lookups of unknown names
// compare with -1 as a long.
_Static_assert(sizeof(long) == (HOST_WINDOWS ? 4 : 8), "C long width");

// A type for storing functions of any signature in one table. A stored pointer must be cast back
// to its slot's real type before it is called.
typedef void (*anyfn)(void);

// A face of an object: a pointer to its table of slots.
typedef struct {
    // The first word of the object, where C++ keeps the pointer to its virtual table. The host's
    // own objects below are built on the same struct, so the library can call them as C++ objects.
    const anyfn* vtbl;
} Face;

// Nothing checks the index: a position past the end of the table reads whatever follows it and
// calls that. The operation positions below are therefore part of the contract.
static anyfn SlotAt(void* face, int index) { return ((Face*)face)->vtbl[index]; }
// Operation i of a face, counted after the destructor slot(s).
static anyfn Op(void* face, int i) { return SlotAt(face, DTOR_SLOTS + i); }

// Operation positions.
enum { opInit, opSetMemManager, opGetInfo, opDone };
// The order is the contract: each value is the operation's position. opFindProp is 2, so Op reads
// slot 3 where there is one destructor slot and slot 4 where there are two. A name inserted in the
// middle would shift all those after it onto the wrong slots.
enum {
    opRegisterExtensionAs,
    opGetNProps,
    opFindProp,
    opGetPropName,
    opGetPropVal,
    opSetPropVal,
    opIsPropReadable,
    opIsPropWritable,
    opGetNMethods,
    opFindMethod,
    opGetMethodName,
    opGetNParams,
    opGetParamDefValue,
    opHasRetVal,
    opCallAsProc,
    opCallAsFunc,
};
enum { opSetLocale };

// The object goes in as an ordinary first parameter, which is where these conventions place `this`
// for the operations. Arguments follow in the interface's order, and the CC marker has to stay on
// every one of these types.
typedef bool(CC* fnPtrArg)(void*, void*);
typedef long(CC* fnLong)(void*);
typedef void(CC* fnVoid)(void*);
typedef bool(CC* fnRegister)(void*, wch**);
typedef long(CC* fnFind)(void*, const wch*);
typedef const wch*(CC* fnName)(void*, long, long);
typedef bool(CC* fnPropVar)(void*, long, tVariant*);
typedef bool(CC* fnBoolAt)(void*, long);
typedef long(CC* fnLongAt)(void*, long);
typedef bool(CC* fnDefValue)(void*, long, long, tVariant*);
typedef bool(CC* fnProc)(void*, long, tVariant*, long);
typedef bool(CC* fnFunc)(void*, long, tVariant*, tVariant*, long);
typedef void(CC* fnLocale)(void*, const wch*);
#if HOST_WINDOWS
// This destructor takes a flags word besides the object; a set lowest bit tells it to free the
// memory after destroying, so DeleteThroughFace passes 1. It also has its own calling convention
// on 32-bit Windows.
typedef void*(DTOR_CC* fnDeletingDtor)(void*, unsigned);
#else
typedef void (*fnDtor)(void*);
#endif

// The three exports: C linkage, the default convention.
typedef long (*fnGetClassObject)(const wch*, void**);
// Takes the address of the host's pointer, not the pointer, so that the library can null it once
// the component is gone.
typedef long (*fnDestroyObject)(void**);
typedef const wch* (*fnGetClassNames)(void);

// LoadLibrary_ fills these three and gives false if one is absent. The checks call through them
// without testing, so main runs them only after LoadLibrary_ gave true.
static fnGetClassObject pGetClassObject;
static fnDestroyObject pDestroyObject;
static fnGetClassNames pGetClassNames;

// The faces of one component: the pointer the host holds is the first face.
typedef struct {
    // Same address as initDone, kept apart because DestroyObject takes this field by address and
    // nulls it. The other three keep their old values then, so a Comp must not be used after
    // Destroy.
    void* base;
    void* initDone;
    void* lang;
    void* locale;
} Comp;

// Only address arithmetic, nothing is read. The object starts with one table pointer per
// interface, side by side, so the second face lies 8 bytes in and the third 16 on a 64-bit target,
// 4 and 8 on a 32-bit one.
static Comp Faces(void* base) {
    Comp c;
    c.base = base;
    c.initDone = base;
    c.lang = (char*)base + sizeof(void*);
    c.locale = (char*)base + 2 * sizeof(void*);
    return c;
}

// This wrapper and those after it share one pattern: fetch the slot from a face, cast it to the
// operation's type and pass that same face as the object. The face must match the slot, because
// the function behind it expects the address of its own part of the object.
static bool Init(Comp* c, void* conn) { return ((fnPtrArg)Op(c->initDone, opInit))(c->initDone, conn); }
static bool SetMemManager(Comp* c, void* mem) {
    return ((fnPtrArg)Op(c->initDone, opSetMemManager))(c->initDone, mem);
}
static long GetInfo(Comp* c) { return ((fnLong)Op(c->initDone, opGetInfo))(c->initDone); }
static void Done(Comp* c) { ((fnVoid)Op(c->initDone, opDone))(c->initDone); }
static bool RegisterExtensionAs(Comp* c, wch** out) {
    return ((fnRegister)Op(c->lang, opRegisterExtensionAs))(c->lang, out);
}
static long GetNProps(Comp* c) { return ((fnLong)Op(c->lang, opGetNProps))(c->lang); }
static long FindProp(Comp* c, const wch* n) { return ((fnFind)Op(c->lang, opFindProp))(c->lang, n); }
static const wch* GetPropName(Comp* c, long i, long a) {
    return ((fnName)Op(c->lang, opGetPropName))(c->lang, i, a);
}
static bool GetPropVal(Comp* c, long i, tVariant* v) {
    return ((fnPropVar)Op(c->lang, opGetPropVal))(c->lang, i, v);
}
static bool SetPropVal(Comp* c, long i, tVariant* v) {
    return ((fnPropVar)Op(c->lang, opSetPropVal))(c->lang, i, v);
}
static bool IsPropReadable(Comp* c, long i) {
    return ((fnBoolAt)Op(c->lang, opIsPropReadable))(c->lang, i);
}
static bool IsPropWritable(Comp* c, long i) {
    return ((fnBoolAt)Op(c->lang, opIsPropWritable))(c->lang, i);
}
static long GetNMethods(Comp* c) { return ((fnLong)Op(c->lang, opGetNMethods))(c->lang); }
static long FindMethod(Comp* c, const wch* n) {
    return ((fnFind)Op(c->lang, opFindMethod))(c->lang, n);
}
static const wch* GetMethodName(Comp* c, long i, long a) {
    return ((fnName)Op(c->lang, opGetMethodName))(c->lang, i, a);
}
static long GetNParams(Comp* c, long i) { return ((fnLongAt)Op(c->lang, opGetNParams))(c->lang, i); }
static bool GetParamDefValue(Comp* c, long m, long p, tVariant* v) {
    return ((fnDefValue)Op(c->lang, opGetParamDefValue))(c->lang, m, p, v);
}
static bool HasRetVal(Comp* c, long i) { return ((fnBoolAt)Op(c->lang, opHasRetVal))(c->lang, i); }
static bool CallAsProc(Comp* c, long i, tVariant* args, long n) {
    return ((fnProc)Op(c->lang, opCallAsProc))(c->lang, i, args, n);
}
static bool CallAsFunc(Comp* c, long i, tVariant* result, tVariant* args, long n) {
    return ((fnFunc)Op(c->lang, opCallAsFunc))(c->lang, i, result, args, n);
}
static void SetLocale(Comp* c, const wch* loc) {
    ((fnLocale)Op(c->locale, opSetLocale))(c->locale, loc);
}

// Deletes the whole object through the destructor slot of one face.
static void DeleteThroughFace(void* face) {
#if HOST_WINDOWS
    ((fnDeletingDtor)SlotAt(face, 0))(face, 1);
#else
    ((fnDtor)SlotAt(face, 1))(face);
#endif
}

// ---------------------------------------------------------------------------
// Reporting.

static int g_passed, g_failed;
// Names what is being tried. The crash handlers and HostSlotCalled print it, so it has to be set
// before the call that might fail; it must point to text that lives on, as the handlers read it
// later.
static const char* g_step = "start";

// Prints the same sentence for success and failure, so the format states what is expected and
// usually ends in what was got. It gives ok back, which lets a caller stop when the rest depends
// on this check.
static bool Check(bool ok, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    fputs(ok ? "ok " : "FAIL ", stdout);
    vprintf(fmt, ap);
    fputc('\n', stdout);
    va_end(ap);
    if (ok)
        ++g_passed;
    else
        ++g_failed;
    return ok;
}

// The process ends with 0 when nothing failed and 1 otherwise. Other endings have codes of their
// own: 2 for wrong usage, 3 for a crash and 77 for a skipped locale run.
static int Summary(void) {
    printf("abi_host: %d passed, %d failed\n", g_passed, g_failed);
    return g_failed ? 1 : 0;
}

// A crash inside the library is a failed check too: say where it happened.
#if HOST_WINDOWS
static LONG WINAPI OnCrash(EXCEPTION_POINTERS* e) {
    printf("FAIL crashed (exception 0x%08lx) during: %s\n",
           (unsigned long)e->ExceptionRecord->ExceptionCode, g_step);
    ++g_failed;
    Summary();
    fflush(stdout);
    // Ends the process at once with the crash code, so the return after it is not reached. The
    // summary has to be printed before this line.
    ExitProcess(3);
    return EXCEPTION_EXECUTE_HANDLER;
}
static void InstallCrashHandler(void) { SetUnhandledExceptionFilter(OnCrash); }
#elif defined(UNDER_ASAN)
// Under the address sanitizer its own report says more.
static void InstallCrashHandler(void) {}
#else
// Uses write and not printf, because this runs inside a signal handler, where the stdio functions
// may not be called: the signal could have struck in the middle of one.
static void WriteStr(const char* s) {
    ssize_t r = write(1, s, strlen(s));
    (void)r;
}
// Leaves through _exit, which runs no exit handlers and flushes no buffers, since the process may
// be in any state here. The counts of passed and failed checks are not printed on this path.
static void OnCrash(int sig) {
    WriteStr(sig == SIGABRT ? "FAIL aborted during: " : "FAIL crashed during: ");
    WriteStr(g_step);
    WriteStr("\nabi_host: crashed\n");
    _exit(3);
}
// SIGABRT is in the list, so the abort in HostSlotCalled ends here too: its own FAIL line is
// followed by the line for the abort, and the exit code becomes 3.
static void InstallCrashHandler(void) {
    int sigs[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
    for (size_t i = 0; i < sizeof sigs / sizeof sigs[0]; ++i) signal(sigs[i], OnCrash);
}
#endif

// ---------------------------------------------------------------------------
// 16-bit strings.

static size_t WLen(const wch* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// Exact, unit for unit, terminator included.
static bool WEq(const wch* a, const wch* b) {
    // Two nulls are equal and a null differs from any text. A library call that gives null where
    // text is expected thus fails its check and does not crash the host.
    if (!a || !b) return a == b;
    for (;; ++a, ++b) {
        if (*a != *b) return false;
        if (!*a) return true;
    }
}

// Widens byte by byte, which is right for ASCII text alone. Text too long for cap is cut, and the
// terminator is written in either case, so cap must be at least 1.
static void WFromAscii(wch* out, size_t cap, const char* s) {
    size_t i = 0;
    for (; s[i] && i + 1 < cap; ++i) out[i] = (unsigned char)s[i];
    out[i] = 0;
}

// UTF-8 for printing; a few rotating buffers so one line can show several.
static const char* U8n(const wch* s, size_t n) {
    // The index runs 0, 1, 2, 3 and starts over, so a fifth call overwrites the first text. One
    // printf may hold at most four results, counting those that Describe asks for on its way.
    static char bufs[4][512];
    static int next;
    char* out = bufs[next++ & 3];
    size_t o = 0;
    if (!s) return "(null)";
    // Keeps room for the longest step, four bytes, and the terminator. Longer text is cut without
    // a mark; that touches only what is printed, since comparisons use WEq on the original units.
    for (size_t i = 0; i < n && o + 5 < sizeof bufs[0]; ++i) {
        uint32_t c = s[i];
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
        // second unit is looked at only when it lies within n. Half a pair on its own falls
        // through to the three-byte form, so it still shows in the output.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        // Log messages such as "Wrote 31 bytes" end in a newline; showing it as two characters
        // keeps one check on one output line.
        if (c == '\n') {
            out[o++] = '\\';
            out[o++] = 'n';
        } else if (c < 0x80) {
            out[o++] = (char)c;
        } else if (c < 0x800) {
            out[o++] = (char)(0xC0 | (c >> 6));
            out[o++] = (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out[o++] = (char)(0xE0 | (c >> 12));
            out[o++] = (char)(0x80 | ((c >> 6) & 0x3F));
            out[o++] = (char)(0x80 | (c & 0x3F));
        } else {
            out[o++] = (char)(0xF0 | (c >> 18));
            out[o++] = (char)(0x80 | ((c >> 12) & 0x3F));
            out[o++] = (char)(0x80 | ((c >> 6) & 0x3F));
            out[o++] = (char)(0x80 | (c & 0x3F));
        }
    }
    out[o] = 0;
    return out;
}
static const char* U8(const wch* s) { return s ? U8n(s, WLen(s)) : "(null)"; }

// ---------------------------------------------------------------------------
// The host's own objects handed to the component: its connection and its
// memory manager, with the platform's slot layout.

#define MAX_MESSAGES 64
// Larger than the 99 units a message may have, so the cut that the checks look for is made by the
// library and not by CopyBounded.
#define MSG_UNITS 160
typedef struct {
    unsigned short kind;
    wch source[MSG_UNITS];
    wch text[MSG_UNITS];
    long code;
} Message;

// Holds the messages since g_msgCount was last set to 0. A check sets it to 0 just before the call
// it studies; old entries stay in the array but no longer count.
static Message g_msgs[MAX_MESSAGES];
// Counts on past MAX_MESSAGES although nothing more is stored, so a flood of messages still gives
// a true count. Code that reads g_msgs has to test both limits, as IsMessage and ShowMessages do.
static int g_msgCount;
// Not reset between commands, unlike g_msgCount. It numbers the frames through the run, and those
// numbers are what the "same bytes" lines refer to.
static int g_framesWritten;  // "Wrote" messages of the whole run: the frames sent

static void CopyBounded(wch* out, const wch* in) {
    size_t i = 0;
    // A null text is stored as an empty one, so a component that passes null for source or text
    // fails a comparison and does not crash the host.
    if (in)
        for (; in[i] && i + 1 < MSG_UNITS; ++i) out[i] = in[i];
    out[i] = 0;
}

// The connection's first operation, called by the component. It copies both texts, so the checks
// can read them after the call has returned, whatever the component does with its buffers.
static bool CC HostAddError(void* self, unsigned short kind, const wch* source, const wch* text,
                            long code) {
    (void)self;
    if (g_msgCount < MAX_MESSAGES) {
        Message* m = &g_msgs[g_msgCount];
        m->kind = kind;
        CopyBounded(m->source, source);
        CopyBounded(m->text, text);
        m->code = code;
    }
    ++g_msgCount;
    // Only the kind is looked at here, not the text; ScaleCommand checks the wording for each
    // frame.
    if (kind == 1000) ++g_framesWritten;
    return true;
}

#define MAX_ALLOCS 4096
// Records every block handed out with the size asked for. That lets a check tell host memory from
// the component's own memory and compare the size to the byte.
static struct {
    void* p;
    unsigned long bytes;
} g_allocs[MAX_ALLOCS];
static int g_allocCount;   // live allocations in g_allocs
static int g_allocCalls;   // every AllocMemory call
// Must be set back to false after use, or every later name and string read would fail as well.
static bool g_allocFails;  // make AllocMemory refuse

static bool CC HostAllocMemory(void* self, void** out, unsigned long bytes) {
    (void)self;
    ++g_allocCalls;
    if (!out) return false;
    // A full table refuses just like g_allocFails, since a block that could not be recorded would
    // be neither recognised nor freed. The checks keep their strings to the end of the run, so the
    // table has to hold them all.
    if (g_allocFails || g_allocCount == MAX_ALLOCS) {
        *out = NULL;
        return false;
    }
    // malloc(0) may give null, which would look like a failure; one byte avoids that. The size
    // recorded below is still the 0 that was asked for.
    void* p = malloc(bytes ? bytes : 1);
    if (!p) return false;
    memset(p, 0xCD, bytes);  // no terminator for free
    g_allocs[g_allocCount].p = p;
    g_allocs[g_allocCount].bytes = bytes;
    ++g_allocCount;
    *out = p;
    return true;
}

// A pointer that is not in the table is not passed to free, though the caller's copy is still
// nulled. Null pointers, outer or inner, are ignored.
static void CC HostFreeMemory(void* self, void** p) {
    (void)self;
    if (!p || !*p) return;
    for (int i = 0; i < g_allocCount; ++i)
        if (g_allocs[i].p == *p) {
            free(*p);
            // Moves the last entry into the gap and shortens the table, so the order of entries is
            // not kept. The loop must end right after, because entry i now holds a different
            // block.
            g_allocs[i] = g_allocs[--g_allocCount];
            break;
        }
    *p = NULL;
}

// Bytes of host memory at p, or -1 when p did not come from AllocMemory.
static long AllocSize(const void* p) {
    // Matches the start of a block exactly; a pointer into the middle of one gives -1 like foreign
    // memory does.
    for (int i = 0; i < g_allocCount; ++i)
        if (g_allocs[i].p == p) return (long)g_allocs[i].bytes;
    return -1;
}

static void FreeAllHostMemory(void) {
    // Takes entry 0 each time, because HostFreeMemory puts the last entry in its place. The
    // pointer comes from the table itself, so every round finds a match and the count falls by one
    // until it is 0.
    while (g_allocCount) {
        void* p = g_allocs[0].p;
        HostFreeMemory(NULL, &p);
    }
}

// The component never destroys the host's objects nor calls the host's other
// slots; any such call ends the run.
static void HostSlotCalled(int which) {
    // Written before abort, because on the way out the crash handler can name the step but not the
    // slot.
    printf("FAIL the component called host slot %d during: %s\n", which, g_step);
    ++g_failed;
    Summary();
    fflush(stdout);
    abort();
}
// Makes one function per slot, so the report can tell which one was hit. They take no parameters
// whatever the real operation would take; that does no harm, as they end the process and do not
// return to the caller.
#define HOST_SLOT(n) \
    static void HostSlot##n(void) { HostSlotCalled(n); }
// 0 to 9 belong to the connection, where 0 is a destructor; 10 is the memory manager's destructor.
// Targets with two destructor slots also need 1 and 11.
HOST_SLOT(0)
HOST_SLOT(2)
HOST_SLOT(3)
HOST_SLOT(4)
HOST_SLOT(5)
HOST_SLOT(6)
HOST_SLOT(7)
HOST_SLOT(8)
HOST_SLOT(9)
HOST_SLOT(10)
#if !HOST_WINDOWS
HOST_SLOT(1)
HOST_SLOT(11)
#endif

#if HOST_WINDOWS
#define HOST_DTORS (anyfn)HostSlot0,
#define HOST_MEM_DTORS (anyfn)HostSlot10,
#else
#define HOST_DTORS (anyfn)HostSlot0, (anyfn)HostSlot1,
#define HOST_MEM_DTORS (anyfn)HostSlot10, (anyfn)HostSlot11,
#endif

// Connection: destructor(s), AddError, then the slots the component never uses.
static const anyfn kConnTable[] = {
    HOST_DTORS
    (anyfn)HostAddError,
    (anyfn)HostSlot2, (anyfn)HostSlot3, (anyfn)HostSlot4, (anyfn)HostSlot5,
    (anyfn)HostSlot6, (anyfn)HostSlot7, (anyfn)HostSlot8, (anyfn)HostSlot9,
};
// Memory manager: destructor(s), AllocMemory, FreeMemory.
static const anyfn kMemTable[] = {
    HOST_MEM_DTORS
    (anyfn)HostAllocMemory,
    (anyfn)HostFreeMemory,
};

// Both host objects are nothing but a table pointer, as a C++ object without data members would
// be. They are static, so components may hold their addresses for the whole run.
static Face g_conn = {kConnTable};
static Face g_mem = {kMemTable};

// ---------------------------------------------------------------------------
// Variants.

static void Garbage(tVariant* v) { memset(v, 0xAB, sizeof *v); }

// Compares with the pattern that Garbage writes. It stops after the two bytes of vt, leaving out
// the padding at the end, which carries no value. It has meaning only if Garbage was called on the
// same variant before.
static bool Untouched(const tVariant* v) {
    const unsigned char* b = (const unsigned char*)v;
    for (size_t i = 0; i < offsetof(tVariant, vt) + 2; ++i)
        if (b[i] != 0xAB) return false;
    return true;
}

// Clears the variant before setting the tag, so the unused bytes of the union and cbElements have
// a known value.
static tVariant I4(int32_t x) {
    tVariant v;
    memset(&v, 0, sizeof v);
    v.vt = VTYPE_I4;
    v.u.lVal = x;
    return v;
}

// All bytes zero, which makes the tag VTYPE_EMPTY: what the platform passes for an argument left
// out. The same holds for array elements with no initializer in the tables below.
static tVariant Empty(void) {
    tVariant v;
    memset(&v, 0, sizeof v);
    return v;
}

static tVariant R8(double d) {
    tVariant v = Empty();
    v.vt = VTYPE_R8;
    v.u.dblVal = d;
    return v;
}

static tVariant R4(float f) {
    tVariant v = Empty();
    v.vt = VTYPE_R4;
    v.u.fltVal = f;
    return v;
}

// A date is stored as a double, so only the tag differs from R8. That makes it a good test of
// whether a reader goes by the tag or by the bytes.
static tVariant Date(double days) {
    tVariant v = R8(days);
    v.vt = VTYPE_DATE;
    return v;
}

static tVariant I1(int8_t x) {
    tVariant v = Empty();
    v.vt = VTYPE_I1;
    v.u.i8Val = x;
    return v;
}

static tVariant I2(int16_t x) {
    tVariant v = Empty();
    v.vt = VTYPE_I2;
    v.u.shortVal = x;
    return v;
}

static tVariant I8(int64_t x) {
    tVariant v = Empty();
    v.vt = VTYPE_I8;
    v.u.llVal = x;
    return v;
}

static tVariant UI1(uint8_t x) {
    tVariant v = Empty();
    v.vt = VTYPE_UI1;
    v.u.bVal = x;
    return v;
}

static tVariant UI2(uint16_t x) {
    tVariant v = Empty();
    v.vt = VTYPE_UI2;
    v.u.ushortVal = x;
    return v;
}

static tVariant UI4(uint32_t x) {
    tVariant v = Empty();
    v.vt = VTYPE_UI4;
    v.u.ulVal = x;
    return v;
}

static tVariant Bool(bool b) {
    tVariant v;
    memset(&v, 0, sizeof v);
    v.vt = VTYPE_BOOL;
    v.u.bVal = b;
    return v;
}

static tVariant Str(const wch* s) {
    tVariant v;
    memset(&v, 0, sizeof v);
    v.vt = VTYPE_PWSTR;
    v.u.w.pwstrVal = (wch*)s;
    v.u.w.wstrLen = (uint32_t)WLen(s);
    return v;
}

// A scale result: the variant cleared, then VTYPE_I4 and the code.
static bool IsResult(const tVariant* v, int32_t code) {
    // Checks the bytes from 4 up to vt, cbElements among them. Since callers fill the variant with
    // 0xAB first, zeros there prove that the library cleared it and did not merely write the
    // number.
    const unsigned char* b = (const unsigned char*)v;
    if (v->vt != VTYPE_I4 || v->u.lVal != code) return false;
    for (size_t i = 4; i < offsetof(tVariant, vt); ++i)
        if (b[i] != 0) return false;
    return true;
}

// Uses four buffers in rotation like U8n. It tests for the untouched pattern first, so that such a
// variant is not shown as a meaningless type number. Strings are printed by their length field,
// not up to a terminator.
static const char* Describe(const tVariant* v) {
    static char buf[4][128];
    static int next;
    char* out = buf[next++ & 3];
    if (Untouched(v))
        snprintf(out, 128, "untouched");
    else if (v->vt == VTYPE_PWSTR)
        snprintf(out, 128, "vt %u len %u \"%s\"", v->vt, v->u.w.wstrLen,
                 v->u.w.pwstrVal ? U8n(v->u.w.pwstrVal, v->u.w.wstrLen) : "(null)");
    else
        snprintf(out, 128, "vt %u lVal %ld bVal %u", v->vt, (long)v->u.lVal, v->u.bVal);
    return out;
}

// ---------------------------------------------------------------------------
// The component's tables as the platform's scripts see them.

static const wch* const kPropNames[5][2] = {
    {u"ScalesIPAddress", u"IPАдрес"},
    {u"ScalesPort", u"Порт"},
    {u"ItemTableCount", u"РазмерТаблицыАртикулов"},
    {u"SocketTimeout", u"SocketTimeout"},
    {u"SocketLog", u"SocketLog"},
};
// Runs in the order of kPropNames; the third property, the item count, can be read but not
// written.
static const bool kPropWritable[5] = {true, true, false, true, true};

// names holds the two aliases that GetMethodName selects with 0 and 1. params is the count
// expected from GetNParams, and hasRetVal decides whether the method is to be called with
// CallAsFunc or CallAsProc.
typedef struct {
    const wch* names[2];
    long params;
    bool hasRetVal;
} MethodDef;

// The row number is the method number that calls use. Many rows have the same name twice, and
// FindMethod must then still give this row. Only row 2 has no return value, so it is the one
// reached through CallAsProc.
static const MethodDef kMethods[15] = {
    {{u"AddItem", u"ДобавитьАртикул"}, 12, true},
    {{u"ВыгрузитьТаблицуАртикулов", u"ВыгрузитьТаблицуАртикулов"}, 3, true},
    {{u"ОчиститьТаблицуАртикулов", u"ОчиститьТаблицуАртикулов"}, 0, false},
    {{u"ВыгрузитьДополнительноеОписание", u"УстановитьДополнительноеОписание"}, 2, true},
    {{u"ВыгрузитьFixedKey", u"УстановитьFixedKey"}, 2, true},
    {{u"ЗагрузитьТаблицуАртикулов", u"ЗагрузитьТаблицуАртикулов"}, 2, true},
    {{u"УстановитьБегущуюСтроку", u"УстановитьБегущуюСтроку"}, 1, true},
    {{u"УстановитьНалог", u"УстановитьНалог"}, 2, true},
    {{u"УстановитьТару", u"УстановитьТару"}, 2, true},
    {{u"УстановитьГруппуТоваров", u"УстановитьГруппуТоваров"}, 2, true},
    {{u"УстановитьШтрихкод", u"УстановитьШтрихкод"}, 2, true},
    {{u"УстановитьПродавца", u"УстановитьПродавца"}, 2, true},
    {{u"УстановитьНазваниеМагазина", u"УстановитьНазваниеМагазина"}, 1, true},
    {{u"УстановитьДатаВремя", u"УстановитьДатаВремя"}, 1, true},
    {{u"УдалитьВсеАртикулы", u"УдалитьВсеАртикулы"}, 0, true},
};

// Positions in kPropNames and kPropWritable; a change in the order of one has to be made in all
// three.
enum {
    propAddress,
    propPort,
    propCount,
    propTimeout,
    propLog,
};
// The numbers are written out because they stand for rows of kMethods and go to the library as
// they are.
enum {
    methAddItem = 0,
    methSendItemTable = 1,
    methClearItemTable = 2,
    methSendDescription = 3,
    methSendFixedKey = 4,
    methLoadItemTable = 5,
    methSendTickerText = 6,
    methSendTax = 7,
    methSendTare = 8,
    methSendGoodsGroup = 9,
    methSendBarCode = 10,
    methSendSeller = 11,
    methSendShopName = 12,
    methSendDateTime = 13,
    methDeleteAllItems = 14,
};

// The source text that every message from the component is expected to carry, whatever its kind.
static const wch kSource[] = u"Addin.Orvel";

// ---------------------------------------------------------------------------
// Loading.

static bool LoadLibrary_(const char* path) {
#if HOST_WINDOWS
    // Room for 1024 units including the terminator. The drive prefix uses two of them, so the
    // conversion below is told about 1024 - off; a path that does not fit makes it fail and the
    // load is given up.
    wchar_t wpath[1024];
    int off = 0;
    // A Unix path given under wine: its root is drive Z:.
    if (path[0] == '/') {
        wpath[0] = L'Z';
        wpath[1] = L':';
        off = 2;
    }
    if (!MultiByteToWideChar(CP_ACP, 0, path, -1, wpath + off, 1024 - off)) return false;
    // Turns /dir/lib.dll into Z:\dir\lib.dll. This has to come after the conversion, since it
    // works on the finished wide path.
    for (wchar_t* p = wpath; *p; ++p)
        if (*p == L'/') *p = L'\\';
    HMODULE lib = LoadLibraryW(wpath);
    if (!Check(lib != NULL, "LoadLibraryW %s (error %lu)", path, lib ? 0ul : GetLastError()))
        return false;
    // The detour through a plain function type spares a direct cast between two unlike function
    // types. A name that is not exported gives null, which the checks below report.
    pGetClassObject = (fnGetClassObject)(void (*)(void))GetProcAddress(lib, "GetClassObject");
    pDestroyObject = (fnDestroyObject)(void (*)(void))GetProcAddress(lib, "DestroyObject");
    pGetClassNames = (fnGetClassNames)(void (*)(void))GetProcAddress(lib, "GetClassNames");
#else
    // The library stays loaded to the end: its class-name string lives there.
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!Check(lib != NULL, "dlopen %s (%s)", path, lib ? "" : dlerror())) return false;
    *(void**)&pGetClassObject = dlsym(lib, "GetClassObject");
    *(void**)&pDestroyObject = dlsym(lib, "DestroyObject");
    *(void**)&pGetClassNames = dlsym(lib, "GetClassNames");
#endif
    // Check stands to the left of && in the next two lines, so a missing export does not keep the
    // others from being reported.
    bool all = Check(pGetClassObject != NULL, "export GetClassObject");
    all = Check(pDestroyObject != NULL, "export DestroyObject") && all;
    all = Check(pGetClassNames != NULL, "export GetClassNames") && all;
    return all;
}

// A new component, handed the host's connection and memory manager.
static bool Create(Comp* c, const wch* name) {
    // Must be null before the call: a slot that already holds something makes GetClassObject give
    // 0 and create nothing, as CheckExports shows.
    void* obj = NULL;
    long r = pGetClassObject(name, &obj);
    if (!Check(r != 0 && obj != NULL, "GetClassObject(\"%s\") creates (result %ld)", U8(name), r))
        return false;
    *c = Faces(obj);
    // SetMemManager is called even if Init failed, since it stands first in the &&. Both have to
    // succeed before names, strings and messages can be checked.
    bool ok = Init(c, &g_conn);
    ok = SetMemManager(c, &g_mem) && ok;
    return ok;
}

static void Destroy(Comp* c) {
    // Passes the first face by address. The library frees the object and nulls base; the remaining
    // faces in c then point to freed memory.
    long r = pDestroyObject(&c->base);
    Check(r == 0 && c->base == NULL, "DestroyObject gives 0 and nulls the slot (result %ld)", r);
}

static const wch kClassName[] = u"COrvelAddInNative";
// Its address serves as a pointer that is not null and not the library's. If a call that should
// leave a slot alone writes to it, the address is gone.
static int g_marker;

// ---------------------------------------------------------------------------
// The first GetClassNames calls, from several threads at once: every one gets
// the same pointer to the whole name. Run first, before any other call.

#define RACE_THREADS 8
// Two flags make a starting line: threads report in on g_raceReady, and the main thread raises
// g_raceGo when enough have come. Without them the first thread would probably be done before the
// last one exists, and no calls would overlap.
static atomic_int g_raceReady, g_raceGo;
static const wch* g_raceNames[RACE_THREADS];

static void RaceBody(int i) {
    atomic_fetch_add(&g_raceReady, 1);
    // Bounded: the main thread lets everyone go once all are here.
    for (long n = 0; !atomic_load(&g_raceGo) && n < 2000000000L; ++n) {
    }
    // Each thread writes its own element, so no lock is needed. The main thread reads them after
    // waiting for the threads.
    g_raceNames[i] = pGetClassNames();
}

#if HOST_WINDOWS
static DWORD WINAPI RaceThread(LPVOID p) {
    // The thread's number travels inside the pointer argument, which avoids sharing a loop
    // variable that changes while threads start.
    RaceBody((int)(intptr_t)p);
    return 0;
}
#else
static void* RaceThread(void* p) {
    RaceBody((int)(intptr_t)p);
    return NULL;
}
#endif

static void CheckClassNamesFirstCalls(void) {
    g_step = "GetClassNames from several threads first";
#if HOST_WINDOWS
    HANDLE threads[RACE_THREADS];
#else
    pthread_t threads[RACE_THREADS];
#endif
    // Counts the threads that really exist. If one cannot be created the loop stops, and the waits
    // and comparisons below cover just those started, while the check itself still fails.
    int started = 0;
    for (int i = 0; i < RACE_THREADS; ++i) {
#if HOST_WINDOWS
        threads[i] = CreateThread(NULL, 0, RaceThread, (LPVOID)(intptr_t)i, 0, NULL);
        if (!threads[i]) break;
#else
        if (pthread_create(&threads[i], NULL, RaceThread, (void*)(intptr_t)i) != 0) break;
#endif
        ++started;
    }
    // Waits at most 10000 rounds of a millisecond, about ten seconds, so a thread that never
    // reports in cannot block the run for good.
    for (int n = 0; atomic_load(&g_raceReady) < started && n < 10000; ++n) {
#if HOST_WINDOWS
        Sleep(1);
#else
        usleep(1000);
#endif
    }
    // Has to follow in every case, even after the wait ran out, because the threads spin until
    // they see it.
    atomic_store(&g_raceGo, 1);
    for (int i = 0; i < started; ++i) {
#if HOST_WINDOWS
        WaitForSingleObject(threads[i], 30000);
        CloseHandle(threads[i]);
#else
        pthread_join(threads[i], NULL);
#endif
    }
    // Counts the threads whose pointer equals thread 0's and whose text is complete. Equal
    // pointers alone would not show a name published before it was fully written.
    int same = 0;
    for (int i = 0; i < started; ++i)
        if (g_raceNames[i] == g_raceNames[0] && WEq(g_raceNames[i], kClassName)) ++same;
    Check(started == RACE_THREADS && same == started,
          "%d threads calling GetClassNames first at once get one pointer to "
          "\"COrvelAddInNative\" (%d of %d did)",
          RACE_THREADS, same, started);
    // Catches an implementation where the race was won by one copy and a different copy was kept.
    Check(pGetClassNames() == g_raceNames[0], "a later call gives that pointer too");
}

// ---------------------------------------------------------------------------
// The exports.

static void CheckExports(void) {
    g_step = "GetClassNames";
    const wch* a = pGetClassNames();
    const wch* b = pGetClassNames();
    Check(WEq(a, kClassName), "GetClassNames gives \"COrvelAddInNative\" (got \"%s\")", U8(a));
    Check(a != NULL && a == b, "GetClassNames gives the same pointer twice");

    g_step = "GetClassObject";
    long r = pGetClassObject(kClassName, NULL);
    Check(r == 0, "GetClassObject with a null slot gives 0 (got %ld)", r);
    // A slot that is already taken. The marker is no component, so the library must neither create
    // over it nor touch it.
    void* slot = &g_marker;
    r = pGetClassObject(kClassName, &slot);
    Check(r == 0 && slot == &g_marker,
          "GetClassObject with an occupied slot gives 0 and leaves the slot (got %ld)", r);
    slot = NULL;
    r = pGetClassObject(u"", &slot);
    Check(r != 0 && slot != NULL, "GetClassObject with any name creates a component (got %ld)", r);

    g_step = "DestroyObject";
    // Destroys the component made by the call just above; the slot it leaves null is then used for
    // the next check. The order of these calls matters.
    r = pDestroyObject(&slot);
    Check(r == 0 && slot == NULL, "DestroyObject gives 0 and nulls the slot (got %ld)", r);
    r = pDestroyObject(&slot);
    Check(r == -1, "DestroyObject of an emptied slot gives -1 (got %ld)", r);
    r = pDestroyObject(NULL);
    Check(r == -1, "DestroyObject(NULL) gives -1 (got %ld)", r);
}

// ---------------------------------------------------------------------------
// IInitDoneBase, RegisterExtensionAs and what needs the memory manager.

static void CheckInitDone(void) {
    g_step = "IInitDoneBase";
    void* obj = NULL;
    // Does not use Create, because the component is wanted as it is before Init and SetMemManager
    // have been called.
    if (!Check(pGetClassObject(kClassName, &obj) != 0 && obj, "GetClassObject creates")) return;
    Comp c = Faces(obj);

    long info = GetInfo(&c);
    Check(info == 2000, "GetInfo gives 2000 before Init (got %ld)", info);
    Check(!Init(&c, NULL), "Init(NULL) gives false");
    Check(Init(&c, &g_conn), "Init(connection) gives true");
    // Leaves the component without a memory manager, which the next group of checks relies on. A
    // manager set earlier would make them meaningless.
    Check(!SetMemManager(&c, NULL), "setMemManager(NULL) gives false");

    g_step = "no memory manager";
    // Starts from a known address and not from null, so that writing null counts as a change too.
    wch* name = (wch*)&g_marker;
    bool ok = RegisterExtensionAs(&c, &name);
    Check(!ok && name == (wch*)&g_marker,
          "RegisterExtensionAs without a memory manager gives false and leaves the out-pointer");
    Check(GetPropName(&c, 0, 0) == NULL, "GetPropName without a memory manager gives null");
    Check(GetMethodName(&c, 0, 0) == NULL, "GetMethodName without a memory manager gives null");
    tVariant v;
    Garbage(&v);
    ok = GetPropVal(&c, propAddress, &v);
    Check(!ok && Untouched(&v),
          "reading the address without a memory manager gives false, variant untouched (got %d, %s)",
          ok, Describe(&v));

    g_step = "RegisterExtensionAs";
    Check(SetMemManager(&c, &g_mem), "setMemManager(memory manager) gives true");
    name = NULL;
    ok = RegisterExtensionAs(&c, &name);
    // 12 units and a terminator make 13, which is 26 bytes. The size check shows that the
    // terminator was asked for as well; WEq alone could pass on a zero that happened to lie behind
    // the block.
    Check(ok && WEq(name, u"VantrelOrvel") && AllocSize(name) == 26,
          "RegisterExtensionAs gives \"VantrelOrvel\" in 26 bytes of host memory "
          "(got %d, \"%s\", %ld bytes)",
          ok, U8(name), name ? AllocSize(name) : 0L);

    g_step = "AllocMemory refusing";
    // From here to the reset below AllocMemory gives false and writes null to the pointer it is
    // handed. The component must turn that into a failure of its own.
    g_allocFails = true;
    name = NULL;
    ok = RegisterExtensionAs(&c, &name);
    /* A name that could not be handed over is a failure, not a success. */
    Check(!ok && name == NULL,
          "RegisterExtensionAs when AllocMemory refuses gives false and copies nothing (got %d)", ok);
    Check(GetPropName(&c, 0, 1) == NULL, "GetPropName when AllocMemory refuses gives null");
    Check(GetMethodName(&c, 0, 1) == NULL, "GetMethodName when AllocMemory refuses gives null");
    Garbage(&v);
    ok = GetPropVal(&c, propAddress, &v);
    // Checks vt only, where the earlier case without a manager checks the whole variant. The
    // refusing AllocMemory writes null through its out-pointer, and that may lie inside this
    // variant's value.
    Check(!ok && v.vt == 0xABAB,
          "reading the address when AllocMemory refuses gives false, vt untouched (got %d, vt %u)",
          ok, v.vt);
    g_allocFails = false;

    g_step = "Done";
    // Done ends the component's work but not its life: the object must still answer until
    // DestroyObject is called.
    Done(&c);
    info = GetInfo(&c);
    Check(info == 2000, "Done returns; GetInfo still gives 2000 (got %ld)", info);
    g_step = "DestroyObject";
    long r = pDestroyObject(&c.base);
    Check(r == 0 && c.base == NULL, "DestroyObject gives 0 and nulls the slot (got %ld)", r);
}

// ---------------------------------------------------------------------------
// The property and method tables.

static void CheckName(const char* slot, long index, long alias, const wch* got, const wch* want) {
    // The block must be exactly as large as the name with its terminator: "ScalesPort" has 10
    // units, so 22 bytes. A pointer to the library's own memory gives -1 here and fails.
    long bytes = got ? AllocSize(got) : -1;
    Check(WEq(got, want) && bytes == (long)(WLen(want) + 1) * 2,
          "%s(%ld, %ld) gives \"%s\" in host memory (got \"%s\", %ld bytes)", slot, index, alias,
          U8(want), U8(got), bytes);
}

static void CheckTables(Comp* c) {
    // Pairs of index and alias. The first has a bad index; the others have an index that exists in
    // both tables, so what must be refused there is the alias.
    static const long kBadIndex[][2] = {{-1, 0}, {0, 2}, {0, -1}, {1, 7}};

    g_step = "property table";
    long n = GetNProps(c);
    Check(n == 5, "GetNProps gives 5 (got %ld)", n);
    // Reads each name and looks it up again. Both aliases of a property have to lead back to the
    // same number.
    for (long p = 0; p < 5; ++p)
        for (long a = 0; a < 2; ++a) {
            CheckName("GetPropName", p, a, GetPropName(c, p, a), kPropNames[p][a]);
            long f = FindProp(c, kPropNames[p][a]);
            Check(f == p, "FindProp(\"%s\") gives %ld (got %ld)", U8(kPropNames[p][a]), p, f);
        }
    Check(GetPropName(c, 5, 0) == NULL, "GetPropName(5, 0) gives null");
    for (size_t i = 0; i < sizeof kBadIndex / sizeof kBadIndex[0]; ++i)
        Check(GetPropName(c, kBadIndex[i][0], kBadIndex[i][1]) == NULL,
              "GetPropName(%ld, %ld) gives null", kBadIndex[i][0], kBadIndex[i][1]);
    // Near misses: other letter case in Latin and in Cyrillic, and a trailing space. Lookups must
    // compare exactly.
    static const wch* const kNoProp[] = {u"scalesport", u"ScalesPort ", u"", u"ПОРТ"};
    for (size_t i = 0; i < sizeof kNoProp / sizeof kNoProp[0]; ++i) {
        long f = FindProp(c, kNoProp[i]);
        Check(f == -1, "FindProp(\"%s\") gives -1 as a C long (got %ld)", U8(kNoProp[i]), f);
    }
    // Goes one step beyond the table at either end; there both answers must be false. in comes
    // first in the expected value, so kPropWritable is not read out of range.
    for (long p = -1; p <= 5; ++p) {
        bool in = p >= 0 && p < 5;
        bool r = IsPropReadable(c, p), w = IsPropWritable(c, p);
        Check(r == in && w == (in && kPropWritable[p]),
              "IsPropReadable(%ld) %d, IsPropWritable(%ld) %d (got %d, %d)", p, in, p,
              in && kPropWritable[p], r, w);
    }

    g_step = "method table";
    n = GetNMethods(c);
    Check(n == 15, "GetNMethods gives 15 (got %ld)", n);
    for (long m = 0; m < 15; ++m)
        for (long a = 0; a < 2; ++a) {
            CheckName("GetMethodName", m, a, GetMethodName(c, m, a), kMethods[m].names[a]);
            long f = FindMethod(c, kMethods[m].names[a]);
            Check(f == m, "FindMethod(\"%s\") gives %ld (got %ld)", U8(kMethods[m].names[a]), m, f);
        }
    Check(GetMethodName(c, 15, 0) == NULL, "GetMethodName(15, 0) gives null");
    for (size_t i = 0; i < sizeof kBadIndex / sizeof kBadIndex[0]; ++i)
        Check(GetMethodName(c, kBadIndex[i][0], kBadIndex[i][1]) == NULL,
              "GetMethodName(%ld, %ld) gives null", kBadIndex[i][0], kBadIndex[i][1]);
    // The last one has a Cyrillic letter in place of the Latin e of FixedKey.
    static const wch* const kNoMethod[] = {u"additem", u"AddItem ", u"", u"УстановитьFixedK\u0435y"};
    for (size_t i = 0; i < sizeof kNoMethod / sizeof kNoMethod[0]; ++i) {
        long f = FindMethod(c, kNoMethod[i]);
        Check(f == -1, "FindMethod(\"%s\") gives -1 as a C long (got %ld)", U8(kNoMethod[i]), f);
    }
    // The same walk over the edges for methods. Out of range means 0 parameters and no return
    // value, which are answers and not errors.
    for (long m = -1; m <= 15; ++m) {
        bool in = m >= 0 && m < 15;
        long want = in ? kMethods[m].params : 0;
        bool wantRet = in && kMethods[m].hasRetVal;
        long got = GetNParams(c, m);
        bool ret = HasRetVal(c, m);
        Check(got == want && ret == wantRet, "GetNParams(%ld) %ld, HasRetVal(%ld) %d (got %ld, %d)", m,
              want, m, wantRet, got, ret);
    }

    g_step = "GetParamDefValue";
    // Method 1 has defaults for parameters 1 and 2; nothing else has any.
    int wrong = 0;
    for (long m = -1; m <= 16; ++m) {
        // Methods out of range have no row to read, so a count of 2 is assumed. That makes the
        // loop try parameters -1 to 2, including the two positions that do have defaults in method
        // 1.
        long params = m >= 0 && m < 15 ? kMethods[m].params : 2;
        // Runs from one below the first parameter to one past the last; for AddItem that is -1 to
        // 12.
        for (long p = -1; p <= params; ++p) {
            tVariant v;
            Garbage(&v);
            bool ok = GetParamDefValue(c, m, p, &v);
            // The only pair of defaults: 1 for parameter 1 and 0 for parameter 2. They are whole
            // variants of type VTYPE_I4, checked by type and value.
            if (m == methSendItemTable && (p == 1 || p == 2)) {
                Check(ok && v.vt == VTYPE_I4 && v.u.lVal == (p == 1 ? 1 : 0),
                      "GetParamDefValue(1, %ld) gives VTYPE_I4 %d (got %d, %s)", p, p == 1 ? 1 : 0,
                      ok, Describe(&v));
                continue;
            }
            // Garbage with only the tag cleared. Comparing against it shows that a refused default
            // sets vt to empty and writes none of the bytes before it.
            tVariant expect;
            Garbage(&expect);
            expect.vt = VTYPE_EMPTY;
            if (ok || memcmp(&v, &expect, offsetof(tVariant, vt) + 2) != 0) {
                // Counts every mismatch but prints details for the first five, so one systematic
                // error does not flood the output.
                if (wrong++ < 5)
                    printf("  GetParamDefValue(%ld, %ld): %d, %s\n", m, p, ok, Describe(&v));
            }
        }
    }
    Check(wrong == 0,
          "GetParamDefValue of every other method and parameter gives false, vt empty, value "
          "untouched (%d wrong)",
          wrong);
}

// ---------------------------------------------------------------------------
// Properties.

static bool ReadI4(Comp* c, long prop, int32_t* out) {
    // out receives whatever the variant holds, even when the read fails, so callers that care must
    // look at the return value. Another type than VTYPE_I4 counts as failure.
    tVariant v;
    Garbage(&v);
    bool ok = GetPropVal(c, prop, &v);
    *out = v.u.lVal;
    return ok && v.vt == VTYPE_I4;
}

static void CheckProperties(Comp* c) {
    g_step = "property defaults";
    tVariant v;
    Garbage(&v);
    bool ok = GetPropVal(c, propAddress, &v);
    // An empty address is not a null pointer but a block of 2 bytes that holds just the
    // terminator, so the host has something to free.
    Check(ok && v.vt == VTYPE_PWSTR && v.u.w.wstrLen == 0 && v.u.w.pwstrVal &&
              v.u.w.pwstrVal[0] == 0 && AllocSize(v.u.w.pwstrVal) == 2,
          "a fresh component's address reads as an empty VTYPE_PWSTR in host memory (got %d, %s)",
          ok, Describe(&v));

    // Needs a component whose properties have not been written yet, so this part has to run before
    // the writes below.
    struct {
        long prop;
        uint16_t vt;
        int32_t value;
    } defaults[] = {
        {propPort, VTYPE_I4, 3001},
        {propCount, VTYPE_I4, 0},
        {propTimeout, VTYPE_I4, 5000},
        {propLog, VTYPE_BOOL, 0},
    };
    for (size_t i = 0; i < sizeof defaults / sizeof defaults[0]; ++i) {
        Garbage(&v);
        ok = GetPropVal(c, defaults[i].prop, &v);
        // A boolean fills one byte. Reading lVal there would mix in the 0xAB bytes that the
        // library rightly left alone.
        int32_t value = defaults[i].vt == VTYPE_BOOL ? v.u.bVal : v.u.lVal;
        // cbElements still showing the pattern proves that the read wrote no more than type and
        // value.
        Check(ok && v.vt == defaults[i].vt && value == defaults[i].value &&
                  v.cbElements == 0xABABABABu,
              "a fresh component's %s reads %u %ld, only vt and value written (got %d, %s, "
              "cbElements 0x%lx)",
              U8(kPropNames[defaults[i].prop][0]), defaults[i].vt, (long)defaults[i].value, ok,
              Describe(&v), (unsigned long)v.cbElements);
    }

    g_step = "address property";
    // The component keeps its own copy: the host's string dies right after.
    static const wch kAddress[] = u"192.168.10.20";
    wch* host = (wch*)malloc(sizeof kAddress);
    memcpy(host, kAddress, sizeof kAddress);
    tVariant in = Str(host);
    ok = SetPropVal(c, propAddress, &in);
    // Overwrites the text before freeing it. A component that kept the pointer would then read
    // 0x55 bytes, so the mistake shows even if the freed memory has not been reused.
    memset(host, 0x55, sizeof kAddress);
    free(host);
    Garbage(&v);
    bool read = GetPropVal(c, propAddress, &v);
    // 13 units in the length field, and 14 with the terminator, so 28 bytes of host memory.
    Check(ok && read && v.vt == VTYPE_PWSTR && v.u.w.wstrLen == 13 &&
              WEq(v.u.w.pwstrVal, kAddress) && AllocSize(v.u.w.pwstrVal) == 28,
          "the address written reads back the same (got %d, %s)", ok, Describe(&v));

    in = Str(u"10.0.0.1:junk");
    in.u.w.wstrLen = 8;  // the length counts, not the terminator
    ok = SetPropVal(c, propAddress, &in);
    Garbage(&v);
    GetPropVal(c, propAddress, &v);
    Check(ok && v.u.w.wstrLen == 8 && WEq(v.u.w.pwstrVal, u"10.0.0.1"),
          "an address write takes wstrLen units (got %d, %s)", ok, Describe(&v));

    // A number and a narrow string. The second holds a sensible address, but in 8-bit characters,
    // so it must be refused by its type and not be copied as 16-bit text.
    tVariant wrongAddress[2];
    wrongAddress[0] = I4(7);
    memset(&wrongAddress[1], 0, sizeof(tVariant));
    wrongAddress[1].vt = VTYPE_PSTR;
    wrongAddress[1].u.s.pstrVal = (char*)"10.0.0.2";
    wrongAddress[1].u.s.strLen = 8;
    for (int i = 0; i < 2; ++i) {
        in = Str(kAddress);
        // Puts a valid address in place before each refused write. Only so can the empty address
        // read afterwards be put down to the refusal.
        SetPropVal(c, propAddress, &in);
        ok = SetPropVal(c, propAddress, &wrongAddress[i]);
        Garbage(&v);
        GetPropVal(c, propAddress, &v);
        Check(!ok && v.vt == VTYPE_PWSTR && v.u.w.wstrLen == 0,
              "an address write of type %u is refused and leaves no address (got %d, %s)",
              wrongAddress[i].vt, ok, Describe(&v));
    }

    g_step = "number and switch properties";
    // The rows run in order on one component, and after is the value read once the row is done. A
    // refused write must leave the previous value: 40.5 is refused and the port still reads 4000
    // from the row before. Inserting a row can change what the next ones expect. The value
    // -2147483647 - 1 is the lowest 32-bit number, written so that no literal overflows.
    struct {
        long prop;
        tVariant in;
        bool accepted;
        int32_t after;
    } writes[] = {
        {propPort, I4(5000), true, 5000},    {propPort, Str(u"1"), false, 5000},
        {propPort, I4(0), true, 0},          {propPort, I4(-7), true, -7},
        {propPort, Bool(true), false, -7},
        // Any numeric type holding a whole 32-bit number.
        {propPort, R8(4000.0), true, 4000},  {propPort, R8(40.5), false, 4000},
        {propPort, I2(-3), true, -3},        {propPort, Empty(), false, -3},
        {propPort, R8(2147483648.0), false, -3},
        {propPort, I8(-2147483647 - 1), true, -2147483647 - 1},
        {propPort, UI4(3000000000u), false, -2147483647 - 1},
        {propPort, I4(3001), true, 3001},
        {propTimeout, I4(1234), true, 1234}, {propTimeout, Str(u"9"), false, 1234},
        {propTimeout, I4(-1), true, -1},     {propTimeout, R4(250.0f), true, 250},
        {propTimeout, R4(250.25f), false, 250}, {propTimeout, UI1(200), true, 200},
        {propTimeout, I8(1LL << 40), false, 200}, {propTimeout, R8(NAN), false, 200},
        {propTimeout, Date(5.0), false, 200}, {propTimeout, I4(5000), true, 5000},
        {propLog, Bool(true), true, 1},      {propLog, I4(0), false, 1},
        {propLog, Str(u""), false, 1},       {propLog, Bool(false), true, 0},
        {propCount, I4(7), false, 0},        {propCount, Str(u"7"), false, 0},
    };
    for (size_t i = 0; i < sizeof writes / sizeof writes[0]; ++i) {
        ok = SetPropVal(c, writes[i].prop, &writes[i].in);
        Garbage(&v);
        read = GetPropVal(c, writes[i].prop, &v);
        // Only the log switch is a boolean; the other properties read back as VTYPE_I4 whatever
        // numeric type was written.
        int32_t value = writes[i].prop == propLog ? v.u.bVal : v.u.lVal;
        uint16_t vt = writes[i].prop == propLog ? VTYPE_BOOL : VTYPE_I4;
        Check(ok == writes[i].accepted && read && v.vt == vt && value == writes[i].after,
              "writing %s with vt %u: %s, reads %ld (got %d, %s)", U8(kPropNames[writes[i].prop][0]),
              writes[i].in.vt, writes[i].accepted ? "accepted" : "refused", (long)writes[i].after, ok,
              Describe(&v));
    }

    tVariant any = I4(1);
    Garbage(&v);
    // Untouched is evaluated after the first call and before the second, so it speaks for index 5;
    // for -1 the return value alone is checked.
    Check(!GetPropVal(c, 5, &v) && Untouched(&v) && !GetPropVal(c, -1, &v),
          "GetPropVal out of range gives false and writes nothing");
    Check(!SetPropVal(c, 5, &any) && !SetPropVal(c, -1, &any), "SetPropVal out of range gives false");
}

// ---------------------------------------------------------------------------
// The item table.

static void ItemArgs(tVariant args[12], int32_t number, const wch* name) {
    // Builds the twelve arguments of AddItem. Arguments 4 to 11 hold their own index, so values
    // that change places would show in the frame. The name is borrowed and must outlive the call.
    args[0] = I4(number);
    args[1] = Str(name);
    args[2] = I4(12345);
    args[3] = Str(u"второй текст");
    for (int i = 4; i < 12; ++i) args[i] = I4(i);
}

static int32_t Count(Comp* c) {
    int32_t n = -1;
    ReadI4(c, propCount, &n);
    return n;
}

static void CheckItemTable(Comp* c) {
    g_step = "AddItem";
    tVariant args[12], res;
    ItemArgs(args, 1, u"Рыба");
    Garbage(&res);
    bool ok = CallAsFunc(c, methAddItem, &res, args, 12);
    Check(ok && IsResult(&res, 0), "AddItem gives true and result VTYPE_I4 0 (got %d, %s)", ok,
          Describe(&res));
    Check(Count(c) == 1, "ItemTableCount reads 1 (got %ld)", (long)Count(c));

    args[1] = I4(5);  // no name: the item is added all the same
    Garbage(&res);
    ok = CallAsFunc(c, methAddItem, &res, args, 12);
    Check(ok && IsResult(&res, 0) && Count(c) == 2,
          "AddItem with a number for the name gives result 0 and adds (got %d, %s, count %ld)", ok,
          Describe(&res), (long)Count(c));

    g_step = "ClearItemTable";
    Garbage(&res);
    // A method without a return value must be refused by CallAsFunc, and one with a return value
    // by CallAsProc. The count is read each time to show that the refused call had no effect
    // either.
    ok = CallAsFunc(c, methClearItemTable, &res, NULL, 0);
    Check(!ok && Untouched(&res) && Count(c) == 2,
          "CallAsFunc(2) gives false and clears nothing (got %d, count %ld)", ok, (long)Count(c));
    ok = CallAsProc(c, methAddItem, args, 12);
    Check(!ok && Count(c) == 2, "CallAsProc(0) gives false and adds nothing (got %d, count %ld)", ok,
          (long)Count(c));
    ok = CallAsProc(c, methClearItemTable, NULL, 0);
    Check(ok && Count(c) == 0, "CallAsProc(2) gives true and empties the table (got %d, count %ld)",
          ok, (long)Count(c));
    ok = CallAsProc(c, methClearItemTable, NULL, 0);
    Check(ok && Count(c) == 0, "CallAsProc(2) on an empty table gives true (got %d)", ok);
    Garbage(&res);
    Check(!CallAsFunc(c, 15, &res, args, 12) && !CallAsFunc(c, -1, &res, args, 12) &&
              !CallAsProc(c, 15, args, 12) && Untouched(&res),
          "CallAsFunc and CallAsProc out of range give false");

    g_step = "full item table";
    int bad = 0;
    ItemArgs(args, 0, u"Товар");
    // Fills the table to the number it can hold, starting from the empty table left by the calls
    // above. Failures are counted and reported once, not in 1999 lines.
    for (int i = 0; i < 1999; ++i) {
        args[0] = I4(i + 1);
        Garbage(&res);
        if (!CallAsFunc(c, methAddItem, &res, args, 12) || !IsResult(&res, 0)) ++bad;
    }
    Check(bad == 0 && Count(c) == 1999, "1999 AddItem calls give result 0 each (%d did not, count %ld)",
          bad, (long)Count(c));
    Garbage(&res);
    // The call on a full table still gives true. The caller can tell only from the result, which
    // is not written, so the 0xAB pattern is what makes this case visible.
    ok = CallAsFunc(c, methAddItem, &res, args, 12);
    Check(ok && Untouched(&res) && Count(c) == 1999,
          "AddItem with 1999 items held gives true, leaves the result untouched and adds nothing "
          "(got %d, %s, count %ld)",
          ok, Describe(&res), (long)Count(c));
}

// ---------------------------------------------------------------------------
// A scale method with no scale reachable.

#if HOST_WINDOWS
typedef SOCKET Sock;
// These names hide the differences between the two socket interfaces. On Windows a socket is an
// unsigned handle, so failure must be tested against INVALID_SOCKET and not by a sign.
#define BAD_SOCK INVALID_SOCKET
#define CloseSock closesocket
#else
typedef int Sock;
#define BAD_SOCK (-1)
#define CloseSock close
#endif

// A port on 127.0.0.1 where nothing listens: bound, never listening, held
// until the caller closes it so that no one else takes it meanwhile.
static Sock DeadPort(int* port) {
    Sock s = socket(AF_INET, SOCK_STREAM, 0);
    if (s == BAD_SOCK) return s;
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system for a free one; getsockname then tells which was chosen.
    a.sin_port = 0;
#if HOST_WINDOWS
    int len = sizeof a;
#else
    socklen_t len = sizeof a;
#endif
    if (bind(s, (struct sockaddr*)&a, sizeof a) != 0 || getsockname(s, (struct sockaddr*)&a, &len) != 0) {
        CloseSock(s);
        return BAD_SOCK;
    }
    *port = ntohs(a.sin_port);
    return s;
}

static void ShowMessages(void) {
    // The count can exceed the array, so both limits are tested here.
    for (int i = 0; i < g_msgCount && i < MAX_MESSAGES; ++i)
        printf("  message %d: kind %u source \"%s\" text \"%s\" code %ld\n", i, g_msgs[i].kind,
               U8(g_msgs[i].source), U8(g_msgs[i].text), g_msgs[i].code);
}

static void CheckNoScale(Comp* c) {
    g_step = "scale method without a scale";
    int port = 0;
    // Kept open until the end of this check, so connections to the port are refused throughout.
    // Closing it earlier would let another program take the port.
    Sock s = DeadPort(&port);
    if (!Check(s != BAD_SOCK, "a port where nothing listens")) return;

    tVariant in = Str(u"127.0.0.1");
    bool set = SetPropVal(c, propAddress, &in);
    in = I4(port);
    set = SetPropVal(c, propPort, &in) && set;
    Check(set, "address 127.0.0.1 and port %d set", port);

    long method = FindMethod(c, u"УдалитьВсеАртикулы");
    // Forgets earlier messages, so the count below belongs to this one call.
    g_msgCount = 0;
    tVariant res;
    Garbage(&res);
    bool ok = CallAsFunc(c, method, &res, NULL, 0);
    char expectA[64];
    wch expect[64];
    snprintf(expectA, sizeof expectA, "Failed to connect: 127.0.0.1:%d", port);
    WFromAscii(expect, 64, expectA);
    Check(ok && IsResult(&res, 1), "DeleteAllItems with no scale gives true and result 1 (got %d, %s)",
          ok, Describe(&res));
    // The connect failure must arrive as a single message with the address and port filled in. WEq
    // compares it whole, so text missing or added at the end fails too.
    bool one = g_msgCount == 1 && g_msgs[0].kind == 1004 && WEq(g_msgs[0].source, kSource) &&
               WEq(g_msgs[0].text, expect) && g_msgs[0].code == 0;
    if (!Check(one, "one message: kind 1004, \"Addin.Orvel\", \"%s\", code 0 (got %d)", expectA,
               g_msgCount))
        ShowMessages();

    // A number argument that is not a number, or out of its range, refuses
    // the call before any connection: result 4 and one message naming it. The
    // 32-bit arguments take -2^31 to 2^32 - 1, the 16-bit ones any whole
    // number below 2^63 (here one tries to connect and fails).
    g_step = "number arguments refused";
    // Each entry belongs to the row of refusal with the same index. message has three meanings:
    // null expects a connect failure, an empty text expects silence, and anything else is the
    // exact wording of the one message.
    static const struct {
        const char* what;
        long method;
        long count;
        int result;
        const wch* message;  // NULL: it connects; "": no message
    } kRefusals[] = {
        {"tax, first NaN", methSendTax, 2, 4, u"УстановитьНалог: argument 1 is not a number"},
        {"tare, weight a boolean", methSendTare, 2, 4, u"УстановитьТару: argument 2 is not a number"},
        {"fixed key, code 2^32", methSendFixedKey, 2, 4,
         u"ВыгрузитьFixedKey: argument 1 is out of range"},
        {"fixed key, key 2^32", methSendFixedKey, 2, 1, NULL},
        {"item request, 2^40 as I8", methLoadItemTable, 2, 4,
         u"ЗагрузитьТаблицуАртикулов: argument 1 is out of range"},
        {"upload, last item infinite", methSendItemTable, 3, 4,
         u"ВыгрузитьТаблицуАртикулов: argument 3 is out of range"},
        {"seller, number a text", methSendSeller, 2, 4,
         u"УстановитьПродавца: argument 1 is not a number"},
        {"AddItem, byte A a date", methAddItem, 12, 4, u"AddItem: argument 5 is not a number"},
        {"date, a double", methSendDateTime, 1, 4, u""},
        {"date, NaN as a date", methSendDateTime, 1, 4, u""},
    };
    // Elements not listed are zero and so VTYPE_EMPTY. In the AddItem row one element is just a
    // placeholder, as all twelve are filled in below.
    tVariant refusal[][12] = {
        {R8(NAN), I4(1)},
        {I4(1), Bool(true)},
        {R8(4294967296.0), I4(1)},
        {I4(1), R8(4294967296.0)},
        {I8(1LL << 40), I4(0)},
        {I4(1), I4(1), R8(INFINITY)},
        {Str(u"4"), Str(u"Иванова")},
        {I4(1)},
        {R8(40972.5)},
        {Date(NAN)},
    };
    ItemArgs(refusal[7], 1, u"Рыба");
    // Index 4 is the fifth argument, hence "argument 5" in the expected message, which counts from
    // 1. The others are valid, so this one must be the cause.
    refusal[7][4] = Date(40972.5);
    CallAsProc(c, methClearItemTable, NULL, 0);  // room for an item
    int countBefore = Count(c);
    for (size_t i = 0; i < sizeof kRefusals / sizeof kRefusals[0]; ++i) {
        g_msgCount = 0;
        Garbage(&res);
        ok = CallAsFunc(c, kRefusals[i].method, &res, refusal[i], kRefusals[i].count);
        const wch* m = kRefusals[i].message;
        bool messages;
        // A connect attempt shows up as one message of kind 1004, because nothing listens at the
        // port. This is how the row with key 2^32 proves that its number was accepted: the call
        // got as far as the network.
        if (!m)
            messages = g_msgCount == 1 && g_msgs[0].kind == 1004;
        else if (!m[0])
            messages = g_msgCount == 0;
        else
            messages = g_msgCount == 1 && g_msgs[0].kind == 1006 && WEq(g_msgs[0].text, m) &&
                       WEq(g_msgs[0].source, kSource) && g_msgs[0].code == 0;
        if (!Check(ok && IsResult(&res, kRefusals[i].result) && messages,
                   "%s: result %d, %s (got %d, %s, %d messages)", kRefusals[i].what,
                   kRefusals[i].result,
                   !m ? "it tried to connect" : m[0] ? U8(m) : "no message", ok, Describe(&res),
                   g_msgCount))
            ShowMessages();
    }
    // The AddItem row must be refused before anything is stored, not after a partly filled item
    // has been added.
    Check(Count(c) == countBefore, "a refused AddItem adds nothing (count %ld, was %d)",
          (long)Count(c), countBefore);

    // A message cut to its 99 units never ends in half a character: the
    // address's last character is two units, the second of which would be
    // unit 100.
    g_step = "message cut at a whole character";
    wch address[96];
    // "Failed to connect: " has 19 units, so 79 letters bring the message to 98. The first half of
    // the pair is then unit 99 and the second unit 100.
    for (int i = 0; i < 79; ++i) address[i] = 'A';
    address[79] = 0xD83D;  // U+1F600
    address[80] = 0xDE00;
    address[81] = 0;
    in = Str(address);
    SetPropVal(c, propAddress, &in);
    g_msgCount = 0;
    Garbage(&res);
    ok = CallAsFunc(c, method, &res, NULL, 0);
    wch cut[128];
    WFromAscii(cut, 128, "Failed to connect: ");
    // The expected text stops at 98 units: the pair is dropped as a whole, together with the port
    // that would have followed it.
    for (int i = 0; i < 79; ++i) cut[19 + i] = 'A';
    cut[98] = 0;
    if (!Check(ok && IsResult(&res, 1) && g_msgCount == 1 && WEq(g_msgs[0].text, cut),
               "the connect failure for an address ending in U+1F600 at unit 99 is cut before it "
               "(got %d, %s, %d messages)",
               ok, Describe(&res), g_msgCount))
        ShowMessages();
    in = Str(u"127.0.0.1");
    SetPropVal(c, propAddress, &in);

    // Without a connection the message goes nowhere; the result is the same.
    Check(!Init(c, NULL), "Init(NULL) gives false");
    g_msgCount = 0;
    Garbage(&res);
    ok = CallAsFunc(c, method, &res, NULL, 0);
    Check(ok && IsResult(&res, 1) && g_msgCount == 0,
          "with no connection: result 1 and no message (got %d, %s, %d messages)", ok,
          Describe(&res), g_msgCount);
    // Gives the connection back, so later calls on this component can report again.
    Init(c, &g_conn);
    CloseSock(s);
}

// ---------------------------------------------------------------------------
// SetLocale and the destructor slot of each face.

static void CheckLocaleAndDestructors(void) {
    g_step = "SetLocale";
    Comp a, b;
    if (!Create(&a, kClassName) || !Create(&b, kClassName)) return;
    // A locale name that does not exist must be survived without any effect that the host can see.
    SetLocale(&a, u"xx_XX.nonexistent");
    SetLocale(&a, u"C");
    Check(GetInfo(&a) == 2000, "SetLocale returns and the component still answers");

    // Some state for the destructors to release.
    tVariant in = Str(u"127.0.0.1");
    SetPropVal(&a, propAddress, &in);
    SetPropVal(&b, propAddress, &in);
    in = I4(1);
    // Only the first component gets a port. The second must still read its default 3001, which
    // would fail if the fields were shared.
    SetPropVal(&a, propPort, &in);
    tVariant args[12], res;
    ItemArgs(args, 1, u"Рыба");
    CallAsFunc(&a, methAddItem, &res, args, 12);
    CallAsFunc(&b, methAddItem, &res, args, 12);

    int32_t port = 0;
    ReadI4(&b, propPort, &port);
    Check(port == 3001, "two components keep their own fields (got port %ld)", (long)port);

    g_step = "destructor slot of the LocaleBase face";
    // The face lies two pointers into the object, so the code behind its destructor slot has to
    // step back to the start before it frees the memory. A slot that did not would free an address
    // that was never allocated.
    DeleteThroughFace(a.locale);
    Check(true, "a component deleted through its LocaleBase face's destructor slot");
    g_step = "after a destructor call";
    port = 0;
    // Shows that deleting one component leaves the other in working order. The first one must not
    // be touched from here on.
    Check(ReadI4(&b, propPort, &port) && port == 3001, "the other component still answers");
    g_step = "destructor slot of the ILanguageExtenderBase face";
    DeleteThroughFace(b.lang);
    Check(true, "a component deleted through its ILanguageExtenderBase face's destructor slot");
#if HOST_WINDOWS
    // A delete of the wrong address, or a double one, shows in the heaps.
    HANDLE heaps[64];
    // Gives the number of heaps even if it is more than the array can hold, so the loop is limited
    // by both.
    DWORD n = GetProcessHeaps(64, heaps);
    bool valid = n > 0;
    for (DWORD i = 0; i < n && i < 64; ++i) valid = HeapValidate(heaps[i], 0, NULL) && valid;
    Check(valid, "the process heaps are valid after the destructor calls");
#endif
}

// ---------------------------------------------------------------------------
// 32-bit Windows: every operation slot must pop its own arguments (__stdcall)
// and take `this` from the stack; the destructor slot takes it in ECX and pops
// its flags (__thiscall). A caller-pops slot would go unnoticed by an ordinary
// call, so these calls go through a thunk that measures the stack.

#if HOST_WINDOWS && !defined(_WIN64)
// ProbeCall(fn, ecx, count, words): pushes words[count-1] .. words[0], loads
// ECX, calls fn; gives its EAX and leaves in g_probeLeft the bytes the callee
// left on the stack.
uint32_t ProbeCall(anyfn fn, uint32_t ecx, int count, const uint32_t* words);
// Written by the assembly below under its symbol name, so it has to keep external linkage. 0 means
// that the callee removed its arguments completely; a positive number is what it left behind.
int32_t g_probeLeft;
// edi remembers the stack pointer before the arguments go on. After the call, edi minus esp is the
// number of bytes still there: a function with three words that pops nothing leaves 12. esp is
// then restored from edi, so the run survives a callee that pops too few or too many. The words
// are pushed from last to first, which puts words[0], the object, on top.
__asm__(
    ".text\n"
    ".globl _ProbeCall\n"
    "_ProbeCall:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl 16(%ebp), %ecx\n"
    "  movl 20(%ebp), %esi\n"
    "  movl %esp, %edi\n"
    "1:\n"
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "  decl %ecx\n"
    "  pushl (%esi,%ecx,4)\n"
    "  jmp 1b\n"
    "2:\n"
    "  movl 12(%ebp), %ecx\n"
    "  call *8(%ebp)\n"
    "  movl %edi, %ecx\n"
    "  subl %esp, %ecx\n"
    "  movl %ecx, _g_probeLeft\n"
    "  movl %edi, %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n");

// Cuts a pointer down to one stack word, which loses nothing here because this part is built for
// 32-bit targets only.
#define W(p) ((uint32_t)(uintptr_t)(p))

static void CheckStackDiscipline(void) {
    g_step = "stack discipline";
    Comp c;
    if (!Create(&c, kClassName)) return;
    tVariant v = I4(3001), res;
    tVariant args[12];
    ItemArgs(args, 1, u"Рыба");
    wch* out = NULL;
    // count is the number of words without the object. The rows run in order: the connection and
    // memory manager are set first, since reading names needs the manager, and the table is
    // cleared just before an item is added.
    struct {
        const char* name;
        void* face;
        int op;
        int count;
        uint32_t args[4];
        int64_t want;  // the expected EAX (low byte for bool), or -1 for any
    } calls[] = {
        {"Init", c.initDone, opInit, 1, {W(&g_conn)}, 1},
        {"setMemManager", c.initDone, opSetMemManager, 1, {W(&g_mem)}, 1},
        {"GetInfo", c.initDone, opGetInfo, 0, {0}, 2000},
        {"Done", c.initDone, opDone, 0, {0}, -1},
        {"RegisterExtensionAs", c.lang, opRegisterExtensionAs, 1, {W(&out)}, 1},
        {"GetNProps", c.lang, opGetNProps, 0, {0}, 5},
        {"FindProp", c.lang, opFindProp, 1, {W(u"Порт")}, 1},
        {"GetPropName", c.lang, opGetPropName, 2, {1, 0}, -1},
        {"GetPropVal", c.lang, opGetPropVal, 2, {1, W(&res)}, 1},
        {"SetPropVal", c.lang, opSetPropVal, 2, {1, W(&v)}, 1},
        {"IsPropReadable", c.lang, opIsPropReadable, 1, {2}, 1},
        {"IsPropWritable", c.lang, opIsPropWritable, 1, {2}, 0},
        {"GetNMethods", c.lang, opGetNMethods, 0, {0}, 15},
        {"FindMethod", c.lang, opFindMethod, 1, {W(u"УстановитьТару")}, 8},
        {"GetMethodName", c.lang, opGetMethodName, 2, {3, 1}, -1},
        {"GetNParams", c.lang, opGetNParams, 1, {0}, 12},
        {"GetParamDefValue", c.lang, opGetParamDefValue, 3, {1, 1, W(&res)}, 1},
        {"HasRetVal", c.lang, opHasRetVal, 1, {2}, 0},
        {"CallAsProc", c.lang, opCallAsProc, 3, {methClearItemTable, 0, 0}, 1},
        {"CallAsFunc", c.lang, opCallAsFunc, 4, {methAddItem, W(&res), W(args), 12}, 1},
        {"SetLocale", c.locale, opSetLocale, 1, {W(u"C")}, -1},
    };
    for (size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i) {
        uint32_t words[5];
        words[0] = W(calls[i].face);
        // Copies all four words whatever the operation takes; ProbeCall is told to push count + 1
        // of them, so the rest stay unused.
        memcpy(words + 1, calls[i].args, sizeof calls[i].args);
        g_step = calls[i].name;
        uint32_t eax = ProbeCall(Op(calls[i].face, calls[i].op), 0, calls[i].count + 1, words);
        // A bool comes back in the lowest byte of EAX and the other three are undefined, so they
        // are masked off before comparing. Without that, a correct true could look like a large
        // number.
        bool isBool = calls[i].want == 0 || calls[i].want == 1;
        uint32_t got = isBool ? (eax & 0xFF) : eax;
        Check(g_probeLeft == 0 && (calls[i].want < 0 || got == (uint32_t)calls[i].want),
              "%s is __stdcall: pops its %d bytes, `this` from the stack (left %ld bytes, gave %lu)",
              calls[i].name, 4 * (calls[i].count + 1), (long)g_probeLeft, (unsigned long)got);
    }
    g_step = "destructor slot, thiscall";
    uint32_t flags = 1;
    // Passes the object in ECX and the flags as the one stacked word. Flag 1 also frees the
    // memory, so this has to be the last use of c, and Destroy must not follow.
    ProbeCall(SlotAt(c.initDone, 0), W(c.initDone), 1, &flags);
    Check(g_probeLeft == 0, "the destructor slot is __thiscall and pops its flags (left %ld bytes)",
          (long)g_probeLeft);
}
#endif

// ---------------------------------------------------------------------------

static void RunInterfaceChecks(void) {
    // Has to come before anything else that calls GetClassNames, because only the very first calls
    // can show a race in preparing the name.
    CheckClassNamesFirstCalls();
    CheckExports();
    CheckInitDone();
    Comp c;
    g_step = "create";
    if (Create(&c, kClassName)) {
        // These share one component, and the order counts: the property check expects untouched
        // defaults, the item table check expects an empty table, and the last one changes address
        // and port.
        CheckTables(&c);
        CheckProperties(&c);
        CheckItemTable(&c);
        CheckNoScale(&c);
        g_step = "Done and DestroyObject";
        Done(&c);
        Destroy(&c);
    }
    CheckLocaleAndDestructors();
#if HOST_WINDOWS && !defined(_WIN64)
    CheckStackDiscipline();
#endif
}

// Declared ahead because main stands before the scale checks.
static void RunScaleChecks(int port);

// ---------------------------------------------------------------------------
// SetLocale with a Russian locale present: the host's own formatting of 1.5
// must not turn into "1,5".

static const char* OneAndAHalf(void) {
    // One static buffer, rewritten by each call with the same content as long as the locale does
    // not change. The decimal sign comes from the process's own locale, which is the thing being
    // watched.
    static char buf[32];
    snprintf(buf, sizeof buf, "%.1f", 1.5);
    return buf;
}

static int RunLocaleCheck(void) {
    g_step = "SetLocale and the host's number formatting";
#if HOST_WINDOWS
    static const char* const kNames[] = {"ru-RU", "Russian_Russia.1251", "Russian"};
#else
    // The spelling of a locale name differs between systems, so several are tried and the first
    // that really prints a comma is taken.
    static const char* const kNames[] = {"ru_RU", "ru_RU.UTF-8", "ru_RU.utf8"};
#endif
    Check(strcmp(OneAndAHalf(), "1.5") == 0, "the host formats 1.5 as \"1.5\" (got \"%s\")",
          OneAndAHalf());
    const char* name = NULL;
    for (size_t i = 0; i < sizeof kNames / sizeof kNames[0] && !name; ++i) {
        if (setlocale(LC_ALL, kNames[i]) && strcmp(OneAndAHalf(), "1,5") == 0) name = kNames[i];
        // Goes back to "C" after each attempt, the successful one included. The checks below start
        // from the plain locale and would otherwise see the comma set here.
        setlocale(LC_ALL, "C");
    }
    if (!name) {
        printf("SKIP no Russian locale with a decimal comma here (LOCPATH %s)\n",
               getenv("LOCPATH") ? getenv("LOCPATH") : "not set");
        // No failure and no success: without such a locale the check could not show anything, so
        // it ends with a code of its own.
        return 77;
    }
    Check(true, "the host's own setlocale(\"%s\") formats 1.5 as \"1,5\"", name);

    Comp c;
    if (!Create(&c, kClassName)) return Summary();
    wch wname[64];
    WFromAscii(wname, 64, name);
    SetLocale(&c, wname);
    // setlocale works on the whole process. A component that called it for its own messages would
    // change how the host prints numbers, and that is what would turn up here.
    Check(strcmp(OneAndAHalf(), "1.5") == 0,
          "after SetLocale(\"%s\") the host still formats 1.5 as \"1.5\" (got \"%s\")", name,
          OneAndAHalf());
    // With a null name setlocale only reports the current locale. This catches a change in
    // categories that number printing does not show.
    const char* now = setlocale(LC_ALL, NULL);
    Check(now && strcmp(now, "C") == 0, "the process's locale is still \"C\" (got \"%s\")",
          now ? now : "(null)");
    SetLocale(&c, NULL);
    Check(GetInfo(&c) == 2000, "SetLocale(NULL) returns and the component still answers");
    Destroy(&c);
    return Summary();
}

int main(int argc, char** argv) {
    // Unbuffered output puts each line out at once. Lines printed before a crash are then not
    // lost, and they stay in order with those the signal handler writes directly.
    setvbuf(stdout, NULL, _IONBF, 0);
    InstallCrashHandler();
    bool scale = argc == 4 && strcmp(argv[2], "--scale") == 0;
    bool locale = argc == 3 && strcmp(argv[2], "--locale") == 0;
    if (argc != 2 && !scale && !locale) {
        fprintf(stderr, "usage: abi_host LIBRARY [--scale PORT | --locale]\n");
        return 2;
    }
#if HOST_WINDOWS
    WSADATA wsa;
    if (WSAStartup(0x0202, &wsa) != 0) {
        Check(false, "WSAStartup");
        return Summary();
    }
#endif
    if (locale) return LoadLibrary_(argv[1]) ? RunLocaleCheck() : Summary();
    // If loading fails the checks are skipped, but the failure is already counted, so Summary
    // still gives 1.
    if (LoadLibrary_(argv[1])) {
        if (scale)
            RunScaleChecks(atoi(argv[3]));
        else
            RunInterfaceChecks();
    }
    // The checks do not free the names and strings they receive; the blocks stay recorded until
    // this point, after the components of the run have been destroyed.
    FreeAllHostMemory();
#if HOST_WINDOWS
    WSACleanup();
#endif
    return Summary();
}

// ---------------------------------------------------------------------------
// Every scale command against a virtual scale, with the byte counts logged.
// What the scale received is checked by the script that runs this mode.

static bool IsMessage(int i, unsigned short kind, const char* text) {
    // text must be ASCII, as it is widened byte by byte. An index beyond the messages received
    // gives false, so callers need not test the count first.
    wch want[MSG_UNITS];
    WFromAscii(want, MSG_UNITS, text);
    return i < g_msgCount && i < MAX_MESSAGES && g_msgs[i].kind == kind &&
           WEq(g_msgs[i].source, kSource) && WEq(g_msgs[i].text, want) && g_msgs[i].code == 0;
}

// One command: true, result 0, and for each frame "Wrote n bytes\n" (kind
// 1000) then "Read 1 bytes\n" (kind 1005; the scale answers with one byte).
static void ScaleCommand(Comp* c, const char* what, const wch* method, tVariant* args, long count,
                         const int* frames, int frameCount) {
    g_step = what;
    long m = FindMethod(c, method);
    g_msgCount = 0;
    tVariant res;
    Garbage(&res);
    bool ok = CallAsFunc(c, m, &res, args, count);
    // Two messages per frame, so an upload in two frames must give four. A surplus message fails
    // here even if the expected ones are right.
    bool logged = g_msgCount == 2 * frameCount;
    char sizes[64] = "";
    for (int i = 0; i < frameCount; ++i) {
        char text[40];
        snprintf(text, sizeof text, "Wrote %d bytes\n", frames[i]);
        // Frame i has messages 2i and 2i + 1. For sizes 217 and 117 that is: 0 "Wrote 217", 1
        // "Read 1", 2 "Wrote 117", 3 "Read 1". logged stands at the end, so one mismatch stays in
        // force for the remaining frames.
        logged = IsMessage(2 * i, 1000, text) && IsMessage(2 * i + 1, 1005, "Read 1 bytes\n") && logged;
        // Appends to the text built so far, giving "217+117" for the printed line.
        snprintf(sizes + strlen(sizes), sizeof sizes - strlen(sizes), "%s%d", i ? "+" : "", frames[i]);
    }
    if (!Check(ok && IsResult(&res, 0) && logged,
               "%s (method %ld): result 0, logged %s bytes written and 1 read per frame "
               "(got %d, %s, %d messages)",
               what, m, sizes, ok, Describe(&res), g_msgCount))
        ShowMessages();
}

// ---------------------------------------------------------------------------
// Numbers as the platform passes them: a call with its numbers in other types
// puts the same bytes on the wire as the call with VTYPE_I4 (integer parts,
// truncated toward zero; then each argument's 32 or 16 bits). abi_host prints
// which frames must match; run_scale.sh compares them as the scale got them.

typedef struct {
    // Says which types this variant of the call uses; it becomes part of the printed label.
    // Arguments not listed are VTYPE_EMPTY.
    const char* name;
    tVariant args[3];
} Form;

static void PrintSameBytes(int first, int reference, int frames, const char* what) {
    for (int i = 0; i < frames; ++i)
        printf("same bytes: frame %d as frame %d (%s)\n", first + i, reference + i, what);
}

// forms[0] is the reference, in VTYPE_I4 (a date: VTYPE_TM).
static void SameBytes(Comp* c, const char* what, const wch* method, long count, const int* frames,
                      int frameCount, const Form* forms, int formCount) {
    // Frame numbers start at 1, so the next frame is the number written so far plus one. It is
    // taken before the loop, since the first form is the one the rest are compared with.
    const int reference = g_framesWritten + 1;
    for (int f = 0; f < formCount; ++f) {
        char label[128];
        snprintf(label, sizeof label, "%s as %s", what, forms[f].name);
        const int first = g_framesWritten + 1;
        tVariant args[3];
        // Works on a copy because the call takes its arguments as writable, while the forms are
        // constant.
        memcpy(args, forms[f].args, sizeof args);
        ScaleCommand(c, label, method, args, count, frames, frameCount);
        // The first form is the reference and is not compared with itself.
        if (f > 0) PrintSameBytes(first, reference, frameCount, label);
    }
}

// Expands to two arguments, the array and its length. It needs a real array: given a pointer, the
// division would yield a wrong count.
#define FORMS(a) a, (int)(sizeof a / sizeof a[0])

static void RunNumberChecks(Comp* c) {
    // The item table: the same three items, every number in another type,
    // uploaded with its batch size and range as doubles and the last item
    // left out, against the same items given as VTYPE_I4.
    g_step = "numbers: the item table";
    // Every number comes to the same bits as its plain form after truncation and cutting to size:
    // 5.9 gives 5, 8 + 2^40 keeps 8 in its low 16 bits, 11 + 3 * 65536 keeps 11, and -65536 + 7
    // keeps 7.
    tVariant items[3][12] = {
        {R8(1.0), Str(u"Рыба"), R8(12345.0), Str(u"второй текст"), R8(4.0), R8(5.9), R4(6.5f),
         I2(7), I8(8 + (1LL << 40)), UI1(9), UI2(10), R8(11.0 + 3 * 65536.0)},
        {I2(2), Str(u"Ёлка №5"), I8(700), Str(u"второй текст"), I1(4), UI4(5), R8(6.0),
         R8(-65536.0 + 7.0), I8(-4 * 65536 + 8), R4(9.0f), R8(10.99), UI1(11)},
        // 2^32 - 1 is -1 in 32 bits; a left-out second text is never sent.
        {UI1(3), Str(u"Apple"), R8(4294967295.0), Empty(), UI4(4), R8(5.0), I8(6), I2(7), R4(8.0f),
         UI2(9), R8(10.0), I1(11)},
    };
    // The third argument of each item as a plain number. The last, -1, must produce the same 32
    // bits as 4294967295.0 above.
    static const int32_t kValues[3] = {12345, 700, -1};
    static const wch* const kNames[3] = {u"Рыба", u"Ёлка №5", u"Apple"};
    // A frame grows by 100 bytes per record on a base of 17: 217 for two items, 117 for one and
    // 317 for all three in one batch.
    static const int kUpload[] = {217, 117}, kUploadOne[] = {317};
    const Form kBatches[] = {
        {"I4", {I4(2), I4(1), I4(0)}},
        {"R8 batch and first, last left out", {R8(2.0), R8(1.0), Empty()}},
    };
    const Form kBatchesTen[] = {
        {"I4", {I4(10), I4(1), I4(0)}},
        {"R8 10.0, I2 1, R8 3.0", {R8(10.0), I2(1), R8(3.0)}},
        {"R4 10.5, UI1 1, I8 0", {R4(10.5f), UI1(1), I8(0)}},
    };
    int reference = 0;
    for (int form = 0; form < 2; ++form) {
        // Empties the table before each round, so both uploads consist of exactly three items and
        // their frames can be compared one to one.
        CallAsProc(c, methClearItemTable, NULL, 0);
        int added = 0;
        for (int i = 0; i < 3; ++i) {
            tVariant args[12], res;
            if (form == 0) {
                ItemArgs(args, i + 1, kNames[i]);
                args[2] = I4(kValues[i]);
            } else {
                memcpy(args, items[i], sizeof args);
            }
            Garbage(&res);
            if (CallAsFunc(c, methAddItem, &res, args, 12) && IsResult(&res, 0)) ++added;
        }
        Check(added == 3, "three items added, numbers as %s (%d were)", form ? "other types" : "I4",
              added);
        // Taken after the items are added and just before the upload, so it names the upload's
        // first frame.
        const int first = g_framesWritten + 1;
        if (form == 0) reference = first;
        tVariant args[3];
        memcpy(args, kBatches[form].args, sizeof args);
        ScaleCommand(c, form ? "numbers: upload of items given in other types"
                             : "numbers: upload of items given as I4",
                     u"ВыгрузитьТаблицуАртикулов", args, 3, kUpload, 2);
        if (form == 1) PrintSameBytes(first, reference, 2, "items and upload in other types");
    }
    // Uses the items left by the second round. The batch size 10 is more than the three items, so
    // everything goes into one frame; 10.5 must count as 10.
    SameBytes(c, "numbers: upload in one batch", u"ВыгрузитьТаблицуАртикулов", 3, kUploadOne, 1,
              FORMS(kBatchesTen));

    g_step = "numbers: single frames";
    // Each name gives the length of the one frame its command is expected to write.
    static const int k219[] = {219}, k31[] = {31}, k62[] = {62}, k21[] = {21}, k23[] = {23},
                     k41[] = {41}, k39[] = {39};
    // 65539.5 loses its fraction and then all but its low 16 bits: 65539 - 65536 = 3, the same
    // number as in the other rows.
    const Form kDescription[] = {
        {"I4", {I4(3), Str(u"Свежая рыба")}},
        {"R8", {R8(3.0), Str(u"Свежая рыба")}},
        {"UI1", {UI1(3), Str(u"Свежая рыба")}},
        {"R8 65539.5", {R8(65539.5), Str(u"Свежая рыба")}},
    };
    SameBytes(c, "description", u"ВыгрузитьДополнительноеОписание", 2, k219, 1,
              FORMS(kDescription));
    const Form kFixedKey[] = {
        {"I4", {I4(300), I4(5)}},
        {"R8", {R8(300.0), R8(5.0)}},
        {"I8 and UI1", {I8(300), UI1(5)}},
        {"UI4 and R4 5.5", {UI4(300), R4(5.5f)}},
    };
    SameBytes(c, "fixed key", u"УстановитьFixedKey", 2, k31, 1, FORMS(kFixedKey));
    // Four ways to say 32 set bits. -1.5 belongs here because truncation goes toward zero and
    // gives -1; rounding down would give -2 and a different frame.
    const Form kFixedKeyAllOnes[] = {
        {"I4 -1", {I4(-1), I4(6)}},
        {"R8 2^32 - 1", {R8(4294967295.0), R8(6.0)}},
        {"UI4 2^32 - 1 and I8", {UI4(0xFFFFFFFFu), I8(6)}},
        {"R8 -1.5", {R8(-1.5), I2(6)}},
    };
    SameBytes(c, "fixed key, code all ones", u"УстановитьFixedKey", 2, k31, 1,
              FORMS(kFixedKeyAllOnes));
    // The second argument is not read: any value, NaN included, is taken.
    const Form kRequest[] = {
        {"I4", {I4(77), I4(0)}},
        {"R8, second left out", {R8(77.0), Empty()}},
        {"I2, second a text", {I2(77), Str(u"x")}},
        {"R8 77.9, second NaN", {R8(77.9), R8(NAN)}},
    };
    SameBytes(c, "item request", u"ЗагрузитьТаблицуАртикулов", 2, k62, 1, FORMS(kRequest));
    // An argument left out has to count as 0 and must not be refused.
    const Form kRequestEmpty[] = {
        {"I4 0", {I4(0), I4(0)}},
        {"both left out", {Empty(), Empty()}},
    };
    SameBytes(c, "item request, left out", u"ЗагрузитьТаблицуАртикулов", 2, k62, 1,
              FORMS(kRequestEmpty));
    // 2^40 and 68719476736, which is 2^36, lie above the 16 bits that are kept, so 1 and 1800
    // remain. 1800.7 must not be rounded up to 1801.
    const Form kTax[] = {
        {"I4", {I4(1), I4(1800)}},
        {"R8", {R8(1.0), R8(1800.0)}},
        {"R4 and I2", {R4(1.0f), I2(1800)}},
        {"I8 and R8 beyond 32 bits", {I8(1 + (1LL << 40)), R8(1800.0 + 68719476736.0)}},
        {"UI1 and R8 1800.7", {UI1(1), R8(1800.7)}},
    };
    SameBytes(c, "tax", u"УстановитьНалог", 2, k21, 1, FORMS(kTax));
    // Negative numbers keep their low 16 bits as well: -65541 is -65536 - 5 and ends up as -5,
    // while 65538 ends up as 2. -5.9 becomes -5 and not -6.
    const Form kTare[] = {
        {"I4", {I4(2), I4(-5)}},
        {"R8", {R8(2.0), R8(-5.0)}},
        {"I2 and R8 -5.9", {I2(2), R8(-5.9)}},
        {"I8 and I1", {I8(2), I1(-5)}},
        {"UI1 and I8", {UI1(2), I8(-5)}},
        {"R8 beyond 16 bits", {R8(65538.0), R8(-65541.0)}},
    };
    SameBytes(c, "tare", u"УстановитьТару", 2, k23, 1, FORMS(kTare));
    const Form kGroup[] = {
        {"I4", {I4(7), Str(u"Рыба")}},
        {"R8", {R8(7.0), Str(u"Рыба")}},
        {"UI2", {UI2(7), Str(u"Рыба")}},
    };
    SameBytes(c, "goods group", u"УстановитьГруппуТоваров", 2, k41, 1, FORMS(kGroup));
    const Form kSeller[] = {
        {"I4", {I4(4), Str(u"Иванова")}},
        {"I2", {I2(4), Str(u"Иванова")}},
        {"R8 4.4", {R8(4.4), Str(u"Иванова")}},
    };
    SameBytes(c, "seller", u"УстановитьПродавца", 2, k39, 1, FORMS(kSeller));

    // 4 March 2012 05:06:07 as the platform's date: day 40972 and 18367
    // seconds, rounded to the nearest second.
    g_step = "numbers: dates";
    // 5 * 3600 + 6 * 60 + 7 = 18367 seconds. The rows just below and above it must all come to
    // 05:06:07: 6.7 is rounded up and 7.4 down. Cutting off the fraction instead would give second
    // 6 for two of them.
    Form date[5] = {
        {"VTYPE_TM", {Empty()}},
        {"VTYPE_DATE", {Date(40972.0 + 18367.0 / 86400.0)}},
        {"VTYPE_DATE 05:06:06.9999999", {Date(40972.0 + (18367.0 - 1e-7) / 86400.0)}},
        {"VTYPE_DATE 05:06:06.7", {Date(40972.0 + 18366.7 / 86400.0)}},
        {"VTYPE_DATE 05:06:07.4", {Date(40972.0 + 18367.4 / 86400.0)}},
    };
    date[0].args[0].vt = VTYPE_TM;
    date[0].args[0].u.tmVal.tm_mday = 4;
    // Months count from 0 and years from 1900, so 2 is March and 112 is 2012.
    date[0].args[0].u.tmVal.tm_mon = 2;
    date[0].args[0].u.tmVal.tm_year = 112;
    date[0].args[0].u.tmVal.tm_hour = 5;
    date[0].args[0].u.tmVal.tm_min = 6;
    date[0].args[0].u.tmVal.tm_sec = 7;
    SameBytes(c, "date and time", u"УстановитьДатаВремя", 1, k23, 1, FORMS(date));
}

static void RunScaleChecks(int port) {
    Comp c;
    g_step = "create";
    if (!Create(&c, kClassName)) return;
    tVariant in = Str(u"127.0.0.1");
    bool set = SetPropVal(&c, propAddress, &in);
    in = I4(port);
    set = SetPropVal(&c, propPort, &in) && set;
    in = Bool(true);
    set = SetPropVal(&c, propLog, &in) && set;
    // The log switch is off in a fresh component, and ScaleCommand counts on the messages it
    // produces. If one of these settings is refused, every check below would fail, so the run
    // stops here.
    if (!Check(set, "address 127.0.0.1, port %d and SocketLog on", port)) return;

    // Delete first: it empties the scale's item table.
    static const int kOne62[] = {62};
    ScaleCommand(&c, "delete all items", u"УдалитьВсеАртикулы", NULL, 0, kOne62, 1);

    g_step = "AddItem";
    static const struct {
        int32_t number;
        const wch* name;
        int32_t value;
    } kItems[] = {
        {1, u"Рыба", 12345},
        {2, u"Ёлка №5", 700},
        {3, u"Apple", -1},
    };
    tVariant args[12];
    int added = 0;
    // Keeps count and reports once. The third value is negative, to cover the sign on its way to
    // the scale.
    for (size_t i = 0; i < sizeof kItems / sizeof kItems[0]; ++i) {
        ItemArgs(args, kItems[i].number, kItems[i].name);
        args[2] = I4(kItems[i].value);
        tVariant res;
        Garbage(&res);
        if (CallAsFunc(&c, methAddItem, &res, args, 12) && IsResult(&res, 0)) ++added;
    }
    Check(added == 3 && Count(&c) == 3, "three items added (count %ld)", (long)Count(&c));

    // Batches of two: 2 records (217 bytes), then 1 (117 bytes).
    static const int kUpload[] = {217, 117};
    args[0] = I4(2);
    args[1] = I4(1);
    args[2] = I4(0);
    ScaleCommand(&c, "upload of the item table", u"ВыгрузитьТаблицуАртикулов", args, 3, kUpload, 2);
    // Sending must not use up the items, so that the host can send the same table again.
    Check(Count(&c) == 3, "the upload leaves the item table (count %ld)", (long)Count(&c));

    static const int k219[] = {219}, k31[] = {31}, k117[] = {117}, k89[] = {89}, k21[] = {21},
                     k23[] = {23}, k41[] = {41}, k39[] = {39};
    // The argument array is reused for all commands that follow. Elements beyond the given count
    // still hold values from earlier calls, so the count passed has to be exact.
    args[0] = I4(3);
    args[1] = Str(u"Свежая рыба");
    ScaleCommand(&c, "description", u"ВыгрузитьДополнительноеОписание", args, 2, k219, 1);
    args[0] = I4(300);
    args[1] = I4(5);
    ScaleCommand(&c, "fixed key", u"УстановитьFixedKey", args, 2, k31, 1);
    args[0] = I4(77);
    args[1] = I4(0);
    ScaleCommand(&c, "item request", u"ЗагрузитьТаблицуАртикулов", args, 2, kOne62, 1);
    args[0] = Str(u"Добро пожаловать!");
    ScaleCommand(&c, "ticker text", u"УстановитьБегущуюСтроку", args, 1, k117, 1);
    args[0] = Str(u"Магазин №1");
    ScaleCommand(&c, "shop name", u"УстановитьНазваниеМагазина", args, 1, k89, 1);
    args[0] = I4(1);
    args[1] = I4(1800);
    ScaleCommand(&c, "tax", u"УстановитьНалог", args, 2, k21, 1);
    args[0] = I4(2);
    args[1] = I4(-5);
    ScaleCommand(&c, "tare", u"УстановитьТару", args, 2, k23, 1);
    args[0] = I4(7);
    args[1] = Str(u"Рыба");
    ScaleCommand(&c, "goods group", u"УстановитьГруппуТоваров", args, 2, k41, 1);
    args[0] = I4(4);
    args[1] = Str(u"Иванова");
    ScaleCommand(&c, "seller", u"УстановитьПродавца", args, 2, k39, 1);

    // 4 March 2012, 05:06:07, as the platform fills a date.
    memset(&args[0], 0, sizeof args[0]);
    args[0].vt = VTYPE_TM;
    args[0].u.tmVal.tm_mday = 4;
    args[0].u.tmVal.tm_mon = 2;
    args[0].u.tmVal.tm_year = 112;
    args[0].u.tmVal.tm_hour = 5;
    args[0].u.tmVal.tm_min = 6;
    args[0].u.tmVal.tm_sec = 7;
    ScaleCommand(&c, "date and time", u"УстановитьДатаВремя", args, 1, k23, 1);

    g_step = "date and time, not a date";
    long m = FindMethod(&c, u"УстановитьДатаВремя");
    args[0] = Str(u"2012-03-04");
    tVariant res;
    g_msgCount = 0;
    Garbage(&res);
    bool ok = CallAsFunc(&c, m, &res, args, 1);
    // No message of any kind means that no frame was written, so the text was refused before the
    // scale was contacted.
    Check(ok && IsResult(&res, 4) && g_msgCount == 0,
          "date and time given a text: result 4, nothing logged (got %d, %s, %d messages)", ok,
          Describe(&res), g_msgCount);

    g_step = "barcode";
    m = FindMethod(&c, u"УстановитьШтрихкод");
    args[0] = Str(u"4600000000001");
    args[1] = I4(0);
    g_msgCount = 0;
    Garbage(&res);
    ok = CallAsFunc(&c, m, &res, args, 2);
    // The result keeps its 0xAB pattern, so a caller that looks at the result alone learns
    // nothing; the message is the only sign of what happened.
    if (!Check(ok && Untouched(&res) && g_msgCount == 1 && IsMessage(0, 1006, "methSendBarCode: 22"),
               "barcode: true, result untouched, one message \"methSendBarCode: 22\" kind 1006 "
               "(got %d, %s, %d messages)",
               ok, Describe(&res), g_msgCount))
        ShowMessages();

    // Comes after the single commands because it clears and refills the item table; the frame
    // numbers simply run on from those above.
    RunNumberChecks(&c);

    g_step = "Done and DestroyObject";
    Done(&c);
    Destroy(&c);
}

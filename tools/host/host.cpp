/*
 * Loads the component's library and drives the object inside it the way its platform would.
 * Library::Open finds the exports and the class name, Component::Create makes the object and
 * connects it to the message sink and the memory manager, and after that methods and properties
 * are looked up by name and used by index. Strings the component hands back are blocks from the
 * memory manager, so each is copied to UTF-8 or a Value and then freed here. Messages travel the
 * other way, through MessageSink to the callback.
 */
#include "tools/host/host.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "tools/host/advice.h"
#include "tools/host/library_check.h"
#include "tools/host/library_path.h"
#include "addin/contract.h"
#include "commands/commands.h"
#include "tools/host/text.h"
#include "tools/lang/lang.h"

#if ORVEL_WINDOWS
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace host {

using lang::Msg;
using lang::Say;

// The words follow how this component uses the kinds, not what the constants are called:
// ADDIN_E_VERY_IMPORTANT is shown as a connection message. Any other kind gets the general word.
std::string KindWord(unsigned short kind) {
    switch (kind) {
        case ADDIN_E_NONE: return Say(Msg::kindSent);
        case ADDIN_E_VERY_IMPORTANT: return Say(Msg::kindConnection);
        case ADDIN_E_INFO: return Say(Msg::kindReceived);
        case ADDIN_E_FAIL: return Say(Msg::kindError);
        default: return Say(Msg::kindMessage);
    }
}

// What each of the component's results means, one row a result.
const struct {
    ScaleResult result;
    Msg meaning;
} kResultMeanings[] = {
    {resultOk, Msg::result0},
    {resultConnectFailed, Msg::result1},
    {resultExchangeFailed, Msg::result2},
    {resultTimeout, Msg::result3},
    {resultWrongArgument, Msg::result4},
};

// Returns an empty string for a code outside the table, so a caller can tell an unknown result
// from a known one.
std::string ResultMeaning(long code) {
    for (const auto& r : kResultMeanings)
        if (r.result == code) return Say(r.meaning);
    return std::string();
}

bool LinkEventNumber(LinkEvent event, const Diagnostic& d, long* number) {
    // The table is indexed by the event's value, so its rows must stay in the order of the
    // LinkEvent enumerators. Both the kind and the text's format have to match.
    const MessageDef& m = kLinkMessages[event];
    return d.kind == m.kind && MatchFormat(m.format, d.text, number);
}

bool MessageSink::AddError(unsigned short kind, const WCHAR_T* source, const WCHAR_T* text,
                          long code) {
    Diagnostic d;
    d.kind = kind;
    d.source = Utf16ToUtf8(source);
    d.text = Utf16ToUtf8(text);
    while (!d.text.empty() && (d.text.back() == '\n' || d.text.back() == '\r')) d.text.pop_back();
    d.code = code;
    // The callback is optional; without one the message is dropped and the component is still told
    // that it was taken.
    if (onMessage_) onMessage_(d);
    return true;
}

bool MemoryManager::AllocMemory(void** memory, unsigned long bytes) {
    // At least one byte is asked for because malloc(0) may return null, which would look like a
    // failure here.
    if (!memory) return false;
    *memory = malloc(bytes ? bytes : 1);
    if (!*memory) return false;
    // Counts the blocks handed out and not yet freed; FreeMemory takes one off, so the two must
    // stay in step.
    ++outstanding_;
    return true;
}

void MemoryManager::FreeMemory(void** memory) {
    if (!memory || !*memory) return;
    // The caller's pointer is cleared after the free, so a second call through the same pointer
    // does nothing and leaves the count right.
    free(*memory);
    *memory = nullptr;
    --outstanding_;
}

namespace {

#if ORVEL_WINDOWS
std::string WindowsError(DWORD code) {
    wchar_t* buf = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in buf, hence the
    // cast and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, as there
    // are no arguments to fill them.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string s = buf ? Utf16ToUtf8(reinterpret_cast<const char16_t*>(buf)) : std::string();
    if (buf) LocalFree(buf);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return Say(Msg::windowsError, {std::to_string(code)}) + (s.empty() ? "" : ": " + s);
}
#endif

// Returns null when the export is absent; Open checks for that and names the missing ones
// together.
void* FindExport(void* handle, const char* name) {
#if ORVEL_WINDOWS
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
    return dlsym(handle, name);
#endif
}



}  // namespace

// The library stays loaded until the process ends, as the platform keeps
// it: the class-name list it hands out lives in the library's own heap.
Library::~Library() {}

bool Library::Open(const std::string& path, std::string* error) {
    // Checked first so that a missing file is reported as such and the system loader is not called
    // at all.
    if (!FileExists(path)) {
        *error = Say(Msg::libCannotLoad, {path, ExplainLibrary(path, ThisProgram())});
        return false;
    }
#if ORVEL_WINDOWS
    std::u16string w;
    Utf8ToUtf16(path, &w);
    handle_ = LoadLibraryW(reinterpret_cast<const wchar_t*>(w.c_str()));
    if (!handle_) {
        // The error code is read before ExplainLibrary runs, since system calls made there could
        // replace it.
        const std::string why = WindowsError(GetLastError()), told = ExplainLibrary(path, ThisProgram());
        *error = Say(Msg::libCannotLoad, {path, told.empty() ? why : told});
        return false;
    }
#else
    // dlopen searches the system's library directories for a name without a slash, so "./" is put
    // in front to take the file from the current directory.
    const std::string p = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves the library's functions at load, so an unresolved one fails here and not
    // in the middle of a call.
    handle_ = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // dlerror clears its message when read, so it is called once and the text copied before
        // anything else can use the loader.
        const char* raw = dlerror();
        const std::string why = raw ? raw : "?", told = ExplainLibrary(path, ThisProgram());
        *error = Say(Msg::libCannotLoad, {path, told.empty() ? why : told});
        return false;
    }
#endif
    getClassObject = reinterpret_cast<GetClassObjectFn>(FindExport(handle_, "GetClassObject"));
    destroyObject = reinterpret_cast<DestroyObjectFn>(FindExport(handle_, "DestroyObject"));
    auto getClassNames = reinterpret_cast<GetClassNamesFn>(FindExport(handle_, "GetClassNames"));
    std::string missing;
    if (!getClassNames) missing += " GetClassNames";
    if (!getClassObject) missing += " GetClassObject";
    if (!destroyObject) missing += " DestroyObject";
    if (!missing.empty()) {
        *error = Say(Msg::libNoExports, {path, missing});
        return false;
    }
    const WCHAR_T* names = getClassNames();
    if (!names || !names[0]) {
        *error = Say(Msg::libNoClassName, {path});
        return false;
    }
    classNames_ = Utf16ToUtf8(names);
    std::u16string all(names);
    // Class names are separated by "|": "A|B" gives "A". Without a separator find returns npos and
    // the whole string is taken.
    firstClass_ = all.substr(0, all.find(u'|'));
    return true;
}

// The sink and the memory manager are kept as plain pointers and not owned; they must outlive the
// component, which may still use them while it is being destroyed.
Component::Component(Library& library, MessageSink* sink, MemoryManager* memory)
    : library_(library), sink_(sink), memory_(memory) {}

Component::~Component() {
    if (!object_) return;
    IComponentBase* p = object_;
    // Done lets the object finish while it still exists; only then is it destroyed, by the library
    // that created it.
    static_cast<IInitDoneBase*>(p)->Done();
    library_.destroyObject(&p);
}

bool Component::Create(const std::string& locale, std::string* error) {
    IComponentBase* p = nullptr;
    const long made = library_.getClassObject(library_.firstClass_.c_str(), &p);
    if (!made || !p) {
        *error = Say(Msg::compNoObject);
        return false;
    }
    // Stored before the remaining steps, so that the destructor releases the object even if one of
    // them fails.
    object_ = p;
    IInitDoneBase* init = p;
    if (!init->Init(static_cast<IAddInDefBase*>(sink_))) {
        *error = Say(Msg::compInitRefused);
        return false;
    }
    // Must come before RegisterExtensionAs, whose returned name is allocated through this manager
    // and freed through it below.
    if (!init->setMemManager(static_cast<IMemoryManager*>(memory_))) {
        *error = Say(Msg::compMemRefused);
        return false;
    }
    WCHAR_T* ext = nullptr;
    if (!Ext()->RegisterExtensionAs(&ext) || !ext) {
        *error = Say(Msg::compNoExtension);
        return false;
    }
    extension_ = Utf16ToUtf8(ext);
    memory_->FreeMemory(reinterpret_cast<void**>(&ext));
    version_ = init->GetInfo();
    std::u16string loc;
    Utf8ToUtf16(locale, &loc);
    static_cast<LocaleBase*>(p)->SetLocale(loc.c_str());
    return true;
}

// Takes over a string returned by the component: copies it to UTF-8 and frees the block. The
// pointer passed in is dead afterwards, so callers pass the component's result straight in and
// keep no copy.
std::string Component::Name(const WCHAR_T* hostText) {
    std::string s = Utf16ToUtf8(hostText);
    if (hostText) {
        void* mem = const_cast<WCHAR_T*>(hostText);
        memory_->FreeMemory(&mem);
    }
    return s;
}

// Leaves m untouched when the name cannot be converted or is not found. The parameter count and
// return flag are fetched here once, and CheckArgs and Call rely on them.
bool Component::FindMethod(const std::string& name, MethodInfo* m) {
    std::u16string w;
    if (!Utf8ToUtf16(name, &w)) return false;
    const long index = Ext()->FindMethod(w.c_str());
    if (index < 0) return false;
    m->index = index;
    m->params = Ext()->GetNParams(index);
    m->hasRetVal = Ext()->HasRetVal(index);
    m->name = name;
    return true;
}

bool Component::FindProp(const std::string& name, PropInfo* p) {
    std::u16string w;
    if (!Utf8ToUtf16(name, &w)) return false;
    const long index = Ext()->FindProp(w.c_str());
    if (index < 0) return false;
    p->index = index;
    p->readable = Ext()->IsPropReadable(index);
    p->writable = Ext()->IsPropWritable(index);
    p->name = name;
    return true;
}

std::string Component::Suggest(const std::string& name, bool methods) {
    const long n = methods ? Ext()->GetNMethods() : Ext()->GetNProps();
    std::vector<std::string> names;
    // Each entry is offered under both of its names, alias 0 and alias 1, so a misspelling in
    // either language can find a match.
    for (long i = 0; i < n; ++i)
        for (long alias = 0; alias < 2; ++alias)
            names.push_back(methods ? Name(Ext()->GetMethodName(i, alias))
                                    : Name(Ext()->GetPropName(i, alias)));
    return Nearest(name, names, 4);  // suggest only close names
}

std::string Component::SuggestMethod(const std::string& name) { return Suggest(name, true); }
std::string Component::SuggestProp(const std::string& name) { return Suggest(name, false); }
std::string Component::MethodName(long index) { return Name(Ext()->GetMethodName(index, 0)); }

bool Component::CheckArgs(const MethodInfo& m, const std::vector<Value>& args,
                          std::string* error) {
    if (static_cast<long>(args.size()) > m.params) {
        *error = lang::Count(Msg::compArgCount, m.params, {m.name, std::to_string(args.size())});
        return false;
    }
    // Walks the method's parameters, not the arguments given: with 3 parameters and 1 argument,
    // the second and third must have defaults. An argument marked kOmitted is treated like one
    // left off the end.
    for (long i = 0; i < m.params; ++i) {
        if (i < static_cast<long>(args.size()) && args[i].kind != Value::kOmitted) continue;
        tVariant def;
        memset(&def, 0, sizeof def);
        if (!Ext()->GetParamDefValue(m.index, i, &def)) {
            *error = Say(Msg::compArgMissing, {m.name, std::to_string(i + 1), std::to_string(m.params)});
            return false;
        }
    }
    return true;
}

// Does not check the arguments: extra ones are ignored, and a missing one without a default goes
// in as a zeroed variant. Run CheckArgs first to have those reported.
CallResult Component::Call(const MethodInfo& m, const std::vector<Value>& args) {
    CallResult r;
    const size_t n = static_cast<size_t>(m.params);
    std::vector<tVariant> params(n ? n : 1);
    // Holds the UTF-16 text of string arguments for as long as the call lasts. It gets its full
    // size at once, because growing it later could move short strings that the variants already
    // point to.
    std::vector<std::u16string> storage(params.size());
    for (size_t i = 0; i < n; ++i) {
        memset(&params[i], 0, sizeof(tVariant));
        if (i < args.size() && args[i].kind != Value::kOmitted)
            ToVariant(args[i], &params[i], &storage[i]);
        else
            Ext()->GetParamDefValue(m.index, static_cast<long>(i), &params[i]);
    }
    // A method without parameters gets a null array; the spare element above only keeps the
    // vectors from being empty.
    tVariant* array = n ? params.data() : nullptr;
    if (!m.hasRetVal) {
        r.procedure = true;
        r.accepted = Ext()->CallAsProc(m.index, array, static_cast<long>(n));
        return r;
    }
    tVariant ret;
    memset(&ret, 0, sizeof ret);  // VTYPE_EMPTY: an untouched result shows as none
    r.accepted = Ext()->CallAsFunc(m.index, &ret, array, static_cast<long>(n));
    r.vt = ret.vt;
    r.hasValue = ret.vt != VTYPE_EMPTY;
    if (r.hasValue) FromVariant(ret, &r.value);
    // Freed only after FromVariant has read the text; the returned string belongs to the host,
    // like the names.
    if (ret.vt == VTYPE_PWSTR && ret.pwstrVal) memory_->FreeMemory(reinterpret_cast<void**>(&ret.pwstrVal));
    return r;
}

bool Component::SetProperty(long index, const Value& v) {
    tVariant var;
    memset(&var, 0, sizeof var);
    // Must stay alive until SetPropVal returns, since a string variant points into it.
    std::u16string storage;
    ToVariant(v, &var, &storage);
    return Ext()->SetPropVal(index, &var);
}

bool Component::SetProperty(const PropInfo& p, const Value& v) { return SetProperty(p.index, v); }

bool Component::GetProperty(const PropInfo& p, Value* v) {
    tVariant var;
    memset(&var, 0, sizeof var);
    if (!Ext()->GetPropVal(p.index, &var)) return false;
    // The outcome is kept so that a returned string is freed even when its value cannot be
    // converted.
    const bool ok = FromVariant(var, v);
    if (var.vt == VTYPE_PWSTR && var.pwstrVal) memory_->FreeMemory(reinterpret_cast<void**>(&var.pwstrVal));
    return ok;
}

std::string Component::Describe() {
    std::string s = Say(Msg::infoProperties) + "\n";
    const long np = Ext()->GetNProps();
    for (long i = 0; i < np; ++i) {
        const std::string a0 = Name(Ext()->GetPropName(i, 0));
        const std::string a1 = Name(Ext()->GetPropName(i, 1));
        s += "  " + a0 + (a1 != a0 ? " / " + a1 : "") + ": ";
        s += Ext()->IsPropReadable(i) ? Say(Msg::infoRead) : "";
        s += Ext()->IsPropWritable(i) ? ", " + Say(Msg::infoWrite) : "";
        // Only the index is filled in, as that is all GetProperty uses. The values listed are
        // therefore read from the live object, and one that cannot be read is left out of its
        // line.
        PropInfo p;
        p.index = i;
        Value v;
        if (Ext()->IsPropReadable(i) && GetProperty(p, &v)) s += ", " + ShowValue(v);
        s += "\n";
    }
    s += Say(Msg::infoMethods) + "\n";
    const long nm = Ext()->GetNMethods();
    for (long i = 0; i < nm; ++i) {
        const std::string a0 = Name(Ext()->GetMethodName(i, 0));
        const std::string a1 = Name(Ext()->GetMethodName(i, 1));
        const long params = Ext()->GetNParams(i);
        s += "  " + a0 + (a1 != a0 ? " / " + a1 : "") + ": " + lang::Count(Msg::infoParams, params);
        for (long k = 0; k < params; ++k) {
            tVariant def;
            memset(&def, 0, sizeof def);
            Value v;
            // Parameters without a default are passed over; the others are numbered from 1, so k =
            // 0 is shown as parameter 1.
            if (Ext()->GetParamDefValue(i, k, &def) && FromVariant(def, &v))
                s += ", " + Say(Msg::infoDefault, {std::to_string(k + 1), ShowValue(v)});
        }
        s += ", " + Say(Ext()->HasRetVal(i) ? Msg::infoFunction : Msg::infoProcedure) + "\n";
    }
    return s;
}








}  // namespace host

// The platform's side of the component: loads the library through its three
// exports, hands each component a connection and a memory manager, and
// calls methods and properties the platform's way (by name, with the
// method's own parameter count and default values).
#ifndef ORVEL_TOOLS_HOST_HOST_H
#define ORVEL_TOOLS_HOST_HOST_H

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/link.h"
#include "platform/host_api.h"
#include "tools/host/script.h"
#include "tools/host/variants.h"

namespace host {

// "sent" 1000, "connection" 1004, "received" 1005, "error" 1006, else "message".
std::string KindWord(unsigned short kind);
// What a result of the component means: "the scale acknowledged" for 0 ...
// "wrong argument" for 4; empty for a number it never gives.
std::string ResultMeaning(long code);

struct Diagnostic {
    unsigned short kind = 0;
    std::string source;
    std::string text;  // UTF-8, a trailing newline removed
    long code = 0;
};

// True when d is the component's message for the link event, with the
// number it carries; read by the event's own row of the component's
// message table (kind and format; a format's %d is the number).
bool LinkEventNumber(LinkEvent event, const Diagnostic& d, long* number);

// The host connection handed to Init (IAddInDefBase): every diagnostic
// the component reports goes to the function given.
class MessageSink final : public IAddInDefBase {
  public:
    explicit MessageSink(std::function<void(const Diagnostic&)> onMessage) : onMessage_(std::move(onMessage)) {}
    ~MessageSink() {}
#if ORVEL_WINDOWS
    // The component never destroys the host's objects.
    ADDIN_DTOR_CC void* DeletingDestructor(unsigned) override { return this; }
#endif
    bool ADDIN_API AddError(unsigned short kind, const WCHAR_T* source, const WCHAR_T* text,
                            long code) override;

  private:
    std::function<void(const Diagnostic&)> onMessage_;
};

// The memory manager handed to setMemManager; counts what is outstanding so
// that the host can show it frees everything the component hands it.
class MemoryManager final : public IMemoryManager {
  public:
    ~MemoryManager() {}
#if ORVEL_WINDOWS
    ADDIN_DTOR_CC void* DeletingDestructor(unsigned) override { return this; }
#endif
    bool ADDIN_API AllocMemory(void** memory, unsigned long bytes) override;
    void ADDIN_API FreeMemory(void** memory) override;
    long Outstanding() const { return outstanding_; }

  private:
    std::atomic<long> outstanding_{0};
};

// The library file of the component.
class Library {
  public:
    Library() = default;
    ~Library();  // leaves the library loaded
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Loads the file and finds the three exports; then reads the class names.
    bool Open(const std::string& path, std::string* error);
    const std::string& ClassNames() const { return classNames_; }  // UTF-8

    typedef long (*GetClassObjectFn)(const WCHAR_T*, IComponentBase**);
    typedef long (*DestroyObjectFn)(IComponentBase**);
    typedef const WCHAR_T* (*GetClassNamesFn)();
    GetClassObjectFn getClassObject = nullptr;
    DestroyObjectFn destroyObject = nullptr;

  private:
    void* handle_ = nullptr;
    std::u16string firstClass_;
    std::string classNames_;
    friend class Component;
};

struct MethodInfo {
    long index = -1;
    long params = 0;
    bool hasRetVal = false;
    std::string name;  // as the caller wrote it
};

struct PropInfo {
    long index = -1;
    bool readable = false;
    bool writable = false;
    std::string name;
};

struct CallResult {
    bool accepted = false;  // what CallAsFunc / CallAsProc returned
    bool procedure = false; // HasRetVal was false: called with CallAsProc
    bool hasValue = false;  // the result variant was written (not VTYPE_EMPTY)
    Value value;            // the result, when it has one
    int vt = 0;             // its type tag
};

// One component object, created through the library and destroyed with it.
class Component {
  public:
    Component(Library& library, MessageSink* sink, MemoryManager* memory);
    ~Component();  // Done, then DestroyObject
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // GetClassObject, Init, setMemManager, RegisterExtensionAs, GetInfo,
    // SetLocale; false with the reason when the component cannot be had.
    bool Create(const std::string& locale, std::string* error);
    const std::string& ExtensionName() const { return extension_; }
    long Version() const { return version_; }

    // FindMethod / FindProp by name in either language; false when unknown.
    bool FindMethod(const std::string& name, MethodInfo* m);
    bool FindProp(const std::string& name, PropInfo* p);
    // The closest name in either language, for "did you mean"; may be empty.
    std::string SuggestMethod(const std::string& name);
    std::string SuggestProp(const std::string& name);
    // The method's alias-0 name, as the component's table has it.
    std::string MethodName(long index);

    // Checks the arguments against GetNParams and GetParamDefValue: too
    // many, or an omitted one without a default, is an error.
    bool CheckArgs(const MethodInfo& m, const std::vector<Value>& args, std::string* error);
    // Calls the method: omitted arguments from GetParamDefValue, CallAsFunc
    // when HasRetVal, else CallAsProc. Arguments must have passed CheckArgs.
    CallResult Call(const MethodInfo& m, const std::vector<Value>& args);

    bool SetProperty(const PropInfo& p, const Value& v);
    bool GetProperty(const PropInfo& p, Value* v);
    bool SetProperty(long index, const Value& v);

    // Every property and method with both names, for the info command.
    std::string Describe();

    ILanguageExtenderBase* Ext() { return object_; }

  private:
    std::string Name(const WCHAR_T* hostText);  // copies and frees host memory
    std::string Suggest(const std::string& name, bool methods);

    Library& library_;
    MessageSink* sink_;
    MemoryManager* memory_;
    IComponentBase* object_ = nullptr;
    std::string extension_;
    long version_ = 0;
};

}  // namespace host

#endif

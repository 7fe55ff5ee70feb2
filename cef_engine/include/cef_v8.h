// Script values, script contexts and script extensions (V8).
#ifndef CEF_INCLUDE_CEF_V8_H_
#define CEF_INCLUDE_CEF_V8_H_

#include <vector>

#include "include/cef_base.h"

class CefBrowser;
class CefFrame;
class CefV8Exception;
class CefV8Handler;
class CefV8Value;

typedef std::vector<CefRefPtr<CefV8Value>> CefV8ValueList;

// A script context: the global object and everything created in it. A frame
// gets a new context for each page it loads; the old one is then released and
// stops being valid. All methods run on the renderer thread.
class CefV8Context : public virtual CefBase {
public:
    // The context of the running script, or the one last entered; none outside.
    static CefRefPtr<CefV8Context> GetCurrentContext();
    // The context that was entered first in the current call stack.
    static CefRefPtr<CefV8Context> GetEnteredContext();
    static bool InContext();

    virtual bool IsValid() = 0;
    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    virtual CefRefPtr<CefFrame> GetFrame() = 0;
    virtual CefRefPtr<CefV8Value> GetGlobal() = 0;
    // Makes this the current context until the matching Exit.
    virtual bool Enter() = 0;
    virtual bool Exit() = 0;
    virtual bool IsSame(CefRefPtr<CefV8Context> that) = 0;
    // Runs code in this context; on failure |exception| describes the error.
    virtual bool Eval(const CefString &code, CefRefPtr<CefV8Value> &retval,
                      CefRefPtr<CefV8Exception> &exception) = 0;
};

// Native implementation of script functions (extension natives and functions
// made with CefV8Value::CreateFunction).
class CefV8Handler : public virtual CefBase {
public:
    // Called for the function |name|. Return true when handled: a non-empty
    // |exception| is then thrown in the calling script, else |retval| is the
    // result. When false is returned the script gets undefined and both
    // |retval| and |exception| are ignored.
    virtual bool Execute(const CefString &name, CefRefPtr<CefV8Value> object,
                         const CefV8ValueList &arguments, CefRefPtr<CefV8Value> &retval,
                         CefString &exception) = 0;
};

// Property interceptor for objects made with CefV8Value::CreateObject. This
// engine accepts one but does not consult it.
class CefV8Accessor : public virtual CefBase {
public:
    virtual bool Get(const CefString &name, const CefRefPtr<CefV8Value> object,
                     CefRefPtr<CefV8Value> &retval, CefString &exception) = 0;
    virtual bool Set(const CefString &name, const CefRefPtr<CefV8Value> object,
                     const CefRefPtr<CefV8Value> value, CefString &exception) = 0;
};

// A script exception.
class CefV8Exception : public virtual CefBase {
public:
    virtual CefString GetMessage() = 0;
    virtual CefString GetSourceLine() = 0;
    virtual CefString GetScriptResourceName() = 0;
    virtual int GetLineNumber() = 0;
    virtual int GetStartPosition() = 0;
    virtual int GetEndPosition() = 0;
    virtual int GetStartColumn() = 0;
    virtual int GetEndColumn() = 0;
};

// A call stack of script frames (this engine reports none).
class CefV8StackTrace : public virtual CefBase {
public:
    static CefRefPtr<CefV8StackTrace> GetCurrent(int frame_limit);
    virtual bool IsValid() = 0;
    virtual int GetFrameCount() = 0;
};

// A script value. Primitive values can be made anywhere; objects, arrays and
// functions need a current context and belong to it: they stop being valid
// when it is released.
class CefV8Value : public virtual CefBase {
public:
    static CefRefPtr<CefV8Value> CreateUndefined();
    static CefRefPtr<CefV8Value> CreateNull();
    static CefRefPtr<CefV8Value> CreateBool(bool value);
    static CefRefPtr<CefV8Value> CreateInt(int32 value);
    static CefRefPtr<CefV8Value> CreateUInt(uint32 value);
    static CefRefPtr<CefV8Value> CreateDouble(double value);
    static CefRefPtr<CefV8Value> CreateString(const CefString &value);
    static CefRefPtr<CefV8Value> CreateObject(CefRefPtr<CefV8Accessor> accessor);
    static CefRefPtr<CefV8Value> CreateArray(int length);
    static CefRefPtr<CefV8Value> CreateFunction(const CefString &name,
                                                CefRefPtr<CefV8Handler> handler);

    virtual bool IsValid() = 0;
    virtual bool IsUndefined() = 0;
    virtual bool IsNull() = 0;
    virtual bool IsBool() = 0;
    virtual bool IsInt() = 0;
    virtual bool IsUInt() = 0;
    virtual bool IsDouble() = 0;
    // A date is a type of its own: IsObject is false for it.
    virtual bool IsDate() = 0;
    virtual bool IsString() = 0;
    virtual bool IsObject() = 0;
    virtual bool IsArray() = 0;
    virtual bool IsFunction() = 0;
    virtual bool IsSame(CefRefPtr<CefV8Value> that) = 0;

    virtual bool GetBoolValue() = 0;
    virtual int32 GetIntValue() = 0;
    virtual uint32 GetUIntValue() = 0;
    virtual double GetDoubleValue() = 0;
    virtual CefString GetStringValue() = 0;

    // Exceptions thrown by the last ExecuteFunction on this value.
    virtual bool HasException() = 0;
    virtual CefRefPtr<CefV8Exception> GetException() = 0;
    virtual bool ClearException() = 0;
    virtual bool WillRethrowExceptions() = 0;
    virtual bool SetRethrowExceptions(bool rethrow) = 0;

    // Object properties.
    virtual bool HasValue(const CefString &key) = 0;
    virtual bool HasValue(int index) = 0;
    virtual bool DeleteValue(const CefString &key) = 0;
    virtual bool DeleteValue(int index) = 0;
    virtual CefRefPtr<CefV8Value> GetValue(const CefString &key) = 0;
    virtual CefRefPtr<CefV8Value> GetValue(int index) = 0;
    virtual bool SetValue(const CefString &key, CefRefPtr<CefV8Value> value,
                          CefV8PropertyAttribute attribute) = 0;
    virtual bool SetValue(int index, CefRefPtr<CefV8Value> value) = 0;
    virtual bool GetKeys(std::vector<CefString> &keys) = 0;
    virtual int GetArrayLength() = 0;

    // Functions.
    virtual CefString GetFunctionName() = 0;
    virtual CefRefPtr<CefV8Handler> GetFunctionHandler() = 0;
    // Calls the function in the current context (its own one when none is
    // current). An empty |object| means the global object. Returns none
    // without running the function when an argument is empty or invalid.
    // Returns none when the function threw; the exception is then kept on
    // this value and, unless rethrown, shown on the page's console as an
    // uncaught error.
    virtual CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object,
                                                  const CefV8ValueList &arguments) = 0;
    virtual CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                             CefRefPtr<CefV8Value> object,
                                                             const CefV8ValueList &arguments) = 0;
};

// Registers a script extension before the first context is made. Its code
// runs in every new context; "native function NAME();" declarations in it are
// served by |handler|. Returns false after the first context exists or when
// the name is taken.
bool CefRegisterExtension(const CefString &extension_name, const CefString &javascript_code,
                          CefRefPtr<CefV8Handler> handler);

#endif  // CEF_INCLUDE_CEF_V8_H_

// CefV8Value on top of V8. Primitives are kept as plain data; objects,
// arrays and functions hold a V8 handle that belongs to their context.
#ifndef ORVCEF_RENDERER_V8_VALUE_H_
#define ORVCEF_RENDERER_V8_VALUE_H_

#include <v8.h>

#include "include/cef_v8.h"
#include "src/renderer/tracked_handle.h"

namespace orvcef {

class V8ValueImpl : public CefV8Value, public TrackedHandle {
public:
    enum class Kind {
        kInvalid,
        kUndefined,
        kNull,
        kBool,
        kInt,
        kUInt,
        kDouble,
        kDate,  // time in ms since the epoch, in double_
        kString,
        kObject
    };

    explicit V8ValueImpl(Kind kind) : kind_(kind) {}
    ~V8ValueImpl() override;

    // Wraps a value that lives in |context|.
    static CefRefPtr<V8ValueImpl> Wrap(v8::Isolate *isolate, v8::Local<v8::Context> context,
                                       v8::Local<v8::Value> value);
    // The V8 value (undefined for an invalid value); needs a handle scope.
    static v8::Local<v8::Value> ToLocal(v8::Isolate *isolate, CefRefPtr<CefV8Value> value);

    bool IsValid() override;
    bool IsUndefined() override { return kind_ == Kind::kUndefined; }
    bool IsNull() override { return kind_ == Kind::kNull; }
    bool IsBool() override { return kind_ == Kind::kBool; }
    bool IsInt() override;
    bool IsUInt() override;
    bool IsDouble() override;
    bool IsDate() override { return kind_ == Kind::kDate; }
    bool IsString() override { return kind_ == Kind::kString; }
    bool IsObject() override { return kind_ == Kind::kObject && IsValid(); }
    bool IsArray() override;
    bool IsFunction() override;
    bool IsSame(CefRefPtr<CefV8Value> that) override;

    bool GetBoolValue() override { return kind_ == Kind::kBool && bool_; }
    int32 GetIntValue() override;
    uint32 GetUIntValue() override;
    double GetDoubleValue() override;
    CefString GetStringValue() override { return kind_ == Kind::kString ? string_ : CefString(); }

    bool HasException() override { return exception_.get() != nullptr; }
    CefRefPtr<CefV8Exception> GetException() override { return exception_; }
    bool ClearException() override {
        exception_ = nullptr;
        return true;
    }
    bool WillRethrowExceptions() override { return rethrow_; }
    bool SetRethrowExceptions(bool rethrow) override {
        rethrow_ = rethrow;
        return true;
    }

    bool HasValue(const CefString &key) override;
    bool HasValue(int index) override;
    bool DeleteValue(const CefString &key) override;
    bool DeleteValue(int index) override;
    CefRefPtr<CefV8Value> GetValue(const CefString &key) override;
    CefRefPtr<CefV8Value> GetValue(int index) override;
    bool SetValue(const CefString &key, CefRefPtr<CefV8Value> value,
                  CefV8PropertyAttribute attribute) override;
    bool SetValue(int index, CefRefPtr<CefV8Value> value) override;
    bool GetKeys(std::vector<CefString> &keys) override;
    int GetArrayLength() override;

    CefString GetFunctionName() override;
    CefRefPtr<CefV8Handler> GetFunctionHandler() override { return handler_; }
    CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object,
                                          const CefV8ValueList &arguments) override;
    CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                     CefRefPtr<CefV8Value> object,
                                                     const CefV8ValueList &arguments) override;

    // Made by CreateFunction: remembered for GetFunctionHandler.
    void set_handler(CefRefPtr<CefV8Handler> handler) { handler_ = handler; }

    Kind kind_;
    bool bool_ = false;
    int32 int_ = 0;
    uint32 uint_ = 0;
    double double_ = 0;
    CefString string_;

private:
    // Applies one of V8's type tests to the held object (false for anything else).
    bool ObjectIs(bool (v8::Value::*test)() const);
    void DropHandle() override { object_.Reset(); }
    // The object and its context, or false when either is gone.
    bool Object(v8::Isolate *isolate, v8::Local<v8::Context> *context,
                v8::Local<v8::Object> *object);

    v8::Global<v8::Object> object_;
    CefRefPtr<CefV8Exception> exception_;
    CefRefPtr<CefV8Handler> handler_;
    bool rethrow_ = false;
    IMPLEMENT_REFCOUNTING(V8ValueImpl);
};

// Runs |handler| for a script call of the native function |name| and turns
// its outcome into the script's return value or exception.
void InvokeNativeHandler(const v8::FunctionCallbackInfo<v8::Value> &info, CefV8Handler *handler,
                         const CefString &name);

}  // namespace orvcef

#endif  // ORVCEF_RENDERER_V8_VALUE_H_

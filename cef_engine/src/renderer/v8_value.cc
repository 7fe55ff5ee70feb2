/*
 * Carries values between script and native code. Numbers, booleans, strings and dates are copied
 * into the wrapper, while objects, arrays and functions stay in V8 behind a global handle that is
 * tracked under their context and can be dropped with it. Wrap builds a wrapper from a V8 value
 * and ToLocal goes the other way; property access and function calls use both. For a native
 * function, FunctionCallback finds the record stored by CreateFunction and InvokeNativeHandler
 * wraps the arguments, runs the handler and passes its result or exception back to script.
 */
#include "src/renderer/v8_value.h"

#include <climits>

#include "src/renderer/runtime.h"
#include "src/renderer/v8_context.h"
#include "src/renderer/v8_util.h"

namespace orvcef {
namespace {

v8::Isolate *CurrentIsolate() {
    RendererRuntime *runtime = RendererRuntime::Current();
    return runtime ? runtime->isolate() : nullptr;
}

// The context new objects are made in: the current one.
V8ContextImpl *CreationContext() {
    return V8ContextImpl::Current();
}

// Declares |isolate|, a handle scope, the object's |context| and |object|, or returns |ret|.
#define OBJECT_OR_RETURN(ret, context, object) \
    v8::Isolate *isolate = CurrentIsolate();   \
    if (!isolate)                              \
        return ret;                            \
    v8::HandleScope scope(isolate);            \
    v8::Local<v8::Context> context;            \
    v8::Local<v8::Object> object;              \
    if (!Object(isolate, &context, &object))   \
    return ret

// The External made in CreateFunction carries the bare address of the record; the context's
// functions_ list owns the record, not the function.
void FunctionCallback(const v8::FunctionCallbackInfo<v8::Value> &info) {
    auto *data = static_cast<NativeFunctionData *>(info.Data().As<v8::External>()->Value());
    InvokeNativeHandler(info, data->handler.get(), data->name);
}

}  // namespace

V8ValueImpl::~V8ValueImpl() {
    Untrack();
    object_.Reset();
}

CefRefPtr<V8ValueImpl> V8ValueImpl::Wrap(v8::Isolate *isolate, v8::Local<v8::Context> context,
                                         v8::Local<v8::Value> value) {
    CefRefPtr<V8ValueImpl> result;
    if (value.IsEmpty() || value->IsUndefined()) {
        result = new V8ValueImpl(Kind::kUndefined);
    } else if (value->IsNull()) {
        result = new V8ValueImpl(Kind::kNull);
    } else if (value->IsBoolean()) {
        result = new V8ValueImpl(Kind::kBool);
        result->bool_ = value->IsTrue();
    } else if (value->IsInt32()) {
        result = new V8ValueImpl(Kind::kInt);
        result->int_ = value.As<v8::Int32>()->Value();
    } else if (value->IsUint32()) {
        result = new V8ValueImpl(Kind::kUInt);
        result->uint_ = value.As<v8::Uint32>()->Value();
    } else if (value->IsNumber()) {
        result = new V8ValueImpl(Kind::kDouble);
        result->double_ = value.As<v8::Number>()->Value();
    } else if (value->IsString()) {
        result = new V8ValueImpl(Kind::kString);
        result->string_ = FromV8String(isolate, value);
    } else if (value->IsDate()) {
        // A date is a value of its own, not an object: it is copied as its time.
        result = new V8ValueImpl(Kind::kDate);
        // The time is in milliseconds since 1970 UTC, the same form that Date::New takes in
        // ToLocal.
        result->double_ = value.As<v8::Date>()->ValueOf();
    } else if (value->IsObject()) {
        v8::Local<v8::Object> object = value.As<v8::Object>();
        // The object may come from another context than |context|, and its wrapper should end with
        // the context that made it. When that one has no engine object, |context| becomes the
        // owner instead.
        V8ContextImpl *owner = nullptr;
        v8::Local<v8::Context> creation;
        if (object->GetCreationContext().ToLocal(&creation))
            owner = V8ContextImpl::From(creation);
        if (!owner)
            owner = V8ContextImpl::From(context);
        // Without an owner no context could drop the handle, so the value is not kept.
        if (!owner)
            return new V8ValueImpl(Kind::kInvalid);
        result = new V8ValueImpl(Kind::kObject);
        result->object_.Reset(isolate, object);
        result->Track(owner);
    } else {
        // Symbols, big integers and other kinds the interface has no type for.
        result = new V8ValueImpl(Kind::kUndefined);
    }
    return result;
}

// Rebuilds the V8 value inside the caller's handle scope. The result is never an empty handle: a
// null pointer, an invalid wrapper and an object whose handle was dropped all become undefined.
// The cast relies on each CefV8Value being a V8ValueImpl.
v8::Local<v8::Value> V8ValueImpl::ToLocal(v8::Isolate *isolate, CefRefPtr<CefV8Value> value) {
    auto *impl = static_cast<V8ValueImpl *>(value.get());
    if (!impl)
        return v8::Undefined(isolate);
    switch (impl->kind_) {
        case Kind::kNull:
            return v8::Null(isolate);
        case Kind::kBool:
            return v8::Boolean::New(isolate, impl->bool_);
        case Kind::kInt:
            return v8::Integer::New(isolate, impl->int_);
        case Kind::kUInt:
            return v8::Integer::NewFromUnsigned(isolate, impl->uint_);
        case Kind::kDouble:
            return v8::Number::New(isolate, impl->double_);
        case Kind::kString:
            return ToV8String(isolate, impl->string_);
        case Kind::kDate: {
            v8::Local<v8::Value> date;
            // Date::New needs a context, so a date converted while none is entered comes out as
            // undefined.
            if (isolate->InContext() &&
                v8::Date::New(isolate->GetCurrentContext(), impl->double_).ToLocal(&date))
                return date;
            return v8::Undefined(isolate);
        }
        case Kind::kObject:
            if (!impl->object_.IsEmpty())
                return impl->object_.Get(isolate);
            return v8::Undefined(isolate);
        default:
            return v8::Undefined(isolate);
    }
}

bool V8ValueImpl::IsValid() {
    if (kind_ == Kind::kInvalid)
        return false;
    // Only an object can expire, because the other kinds hold copies that do not depend on a
    // context.
    return kind_ != Kind::kObject || !object_.IsEmpty();
}

bool V8ValueImpl::IsInt() {
    // An unsigned value counts as an int while it fits: 2147483647 does, 2147483648 does not.
    return kind_ == Kind::kInt || (kind_ == Kind::kUInt && uint_ <= static_cast<uint32>(INT_MAX));
}

bool V8ValueImpl::IsUInt() {
    // The reverse case: 7 stored as kInt is also unsigned, -1 is not.
    return kind_ == Kind::kUInt || (kind_ == Kind::kInt && int_ >= 0);
}

bool V8ValueImpl::IsDouble() {
    // Integers pass as doubles, but not the other way round: a kDouble holding 2.0 is not an int
    // for IsInt.
    return kind_ == Kind::kDouble || kind_ == Kind::kInt || kind_ == Kind::kUInt;
}

// Reads by stored kind without asking IsInt, and kinds that are not numbers give 0. A double loses
// its fraction toward zero, so 2.9 gives 2 and -2.9 gives -2.
int32 V8ValueImpl::GetIntValue() {
    switch (kind_) {
        case Kind::kInt:
            return int_;
        case Kind::kUInt:
            return static_cast<int32>(uint_);
        case Kind::kDouble:
            return static_cast<int32>(double_);
        default:
            return 0;
    }
}

uint32 V8ValueImpl::GetUIntValue() {
    switch (kind_) {
        case Kind::kInt:
            // A negative value wraps modulo 2^32, so -1 reads as 4294967295; IsUInt tells
            // beforehand whether the sign is lost.
            return static_cast<uint32>(int_);
        case Kind::kUInt:
            return uint_;
        case Kind::kDouble:
            return static_cast<uint32>(double_);
        default:
            return 0;
    }
}

// Both 32-bit integer kinds fit in a double exactly, so nothing is rounded here.
double V8ValueImpl::GetDoubleValue() {
    switch (kind_) {
        case Kind::kInt:
            return int_;
        case Kind::kUInt:
            return uint_;
        case Kind::kDouble:
            return double_;
        default:
            return 0;
    }
}

// Supplies OBJECT_OR_RETURN with the object and its owner context, and fails once either has been
// released. The caller must have a handle scope open, since both locals are made in it.
bool V8ValueImpl::Object(v8::Isolate *isolate, v8::Local<v8::Context> *context,
                         v8::Local<v8::Object> *object) {
    if (kind_ != Kind::kObject || object_.IsEmpty() || !tracked_context())
        return false;
    *context = tracked_context()->local();
    if (context->IsEmpty())
        return false;
    *object = object_.Get(isolate);
    return true;
}

// Takes one of V8's own type tests as a member pointer, so that IsArray and IsFunction share the
// validity checks. These tests run no script and need no context, which is why Object is not used.
bool V8ValueImpl::ObjectIs(bool (v8::Value::*test)() const) {
    v8::Isolate *isolate = CurrentIsolate();
    if (!isolate || kind_ != Kind::kObject || object_.IsEmpty())
        return false;
    v8::HandleScope scope(isolate);
    v8::Value *value = *object_.Get(isolate);
    return (value->*test)();
}

bool V8ValueImpl::IsArray() {
    return ObjectIs(&v8::Value::IsArray);
}

bool V8ValueImpl::IsFunction() {
    return ObjectIs(&v8::Value::IsFunction);
}

// The kinds must match before the contents are compared, so kInt 1 and kDouble 1.0 differ although
// script calls them equal. An invalid wrapper is not the same as anything, itself included.
bool V8ValueImpl::IsSame(CefRefPtr<CefV8Value> that) {
    auto *other = static_cast<V8ValueImpl *>(that.get());
    if (!other || other->kind_ != kind_ || !IsValid() || !other->IsValid())
        return false;
    switch (kind_) {
        case Kind::kUndefined:
        case Kind::kNull:
            return true;
        case Kind::kBool:
            return bool_ == other->bool_;
        case Kind::kInt:
            return int_ == other->int_;
        case Kind::kUInt:
            return uint_ == other->uint_;
        case Kind::kDouble:
            return double_ == other->double_;
        case Kind::kString:
            return string_ == other->string_;
        case Kind::kDate:
            return double_ == other->double_;
        case Kind::kObject:
            // This compares identity, as === does: two separate empty objects differ, while two
            // wrappers of one object are the same.
            return object_ == other->object_;
        default:
            return false;
    }
}

bool V8ValueImpl::HasValue(const CefString &key) {
    OBJECT_OR_RETURN(false, context, object);
    v8::TryCatch try_catch(isolate);
    // Has looks along the prototype chain, like the "in" operator. A proxy trap can throw, and
    // then the result is empty and becomes false.
    return object->Has(context, ToV8String(isolate, key)).FromMaybe(false);
}

bool V8ValueImpl::HasValue(int index) {
    // Tested before the cast below, which would turn -1 into index 4294967295.
    if (index < 0)
        return false;
    OBJECT_OR_RETURN(false, context, object);
    v8::TryCatch try_catch(isolate);
    return object->Has(context, static_cast<uint32_t>(index)).FromMaybe(false);
}

bool V8ValueImpl::DeleteValue(const CefString &key) {
    OBJECT_OR_RETURN(false, context, object);
    v8::TryCatch try_catch(isolate);
    // As with delete in script, a property that does not exist gives true and one that cannot be
    // configured gives false.
    return object->Delete(context, ToV8String(isolate, key)).FromMaybe(false);
}

bool V8ValueImpl::DeleteValue(int index) {
    if (index < 0)
        return false;
    OBJECT_OR_RETURN(false, context, object);
    v8::TryCatch try_catch(isolate);
    return object->Delete(context, static_cast<uint32_t>(index)).FromMaybe(false);
}

CefRefPtr<CefV8Value> V8ValueImpl::GetValue(const CefString &key) {
    OBJECT_OR_RETURN(nullptr, context, object);
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Value> value;
    // Null means that the read failed, for example because a getter threw. A missing property is
    // no failure and comes back as a kUndefined wrapper.
    if (!object->Get(context, ToV8String(isolate, key)).ToLocal(&value))
        return nullptr;
    return Wrap(isolate, context, value).get();
}

CefRefPtr<CefV8Value> V8ValueImpl::GetValue(int index) {
    if (index < 0)
        return nullptr;
    OBJECT_OR_RETURN(nullptr, context, object);
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Value> value;
    if (!object->Get(context, static_cast<uint32_t>(index)).ToLocal(&value))
        return nullptr;
    return Wrap(isolate, context, value).get();
}

bool V8ValueImpl::SetValue(const CefString &key, CefRefPtr<CefV8Value> value,
                           CefV8PropertyAttribute attribute) {
    // Only a null pointer is refused; a wrapper whose object was released is stored as undefined
    // through ToLocal.
    if (!value)
        return false;
    OBJECT_OR_RETURN(false, context, object);
    v8::TryCatch try_catch(isolate);
    // This defines the property on the object itself instead of assigning to it, so the attributes
    // take effect and setters are not run. A property that cannot be redefined gives false.
    return object
        ->DefineOwnProperty(context, ToV8String(isolate, key), ToLocal(isolate, value),
                            static_cast<v8::PropertyAttribute>(attribute))
        .FromMaybe(false);
}

bool V8ValueImpl::SetValue(int index, CefRefPtr<CefV8Value> value) {
    if (index < 0 || !value)
        return false;
    OBJECT_OR_RETURN(false, context, object);
    v8::TryCatch try_catch(isolate);
    // Unlike the version with a key, this assigns as script does, so setters run. Writing index 5
    // of an empty array makes its length 6.
    return object->Set(context, static_cast<uint32_t>(index), ToLocal(isolate, value))
        .FromMaybe(false);
}

bool V8ValueImpl::GetKeys(std::vector<CefString> &keys) {
    // Cleared before the checks, so a failed call leaves an empty list.
    keys.clear();
    OBJECT_OR_RETURN(false, context, object);
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Array> names;
    // Covers the object's own enumerable properties without symbols; inherited names are left out.
    if (!object->GetOwnPropertyNames(context).ToLocal(&names))
        return false;
    for (uint32_t i = 0; i < names->Length(); ++i) {
        v8::Local<v8::Value> name;
        if (!names->Get(context, i).ToLocal(&name))
            continue;
        // Array indexes arrive as numbers, so the keys of a two-element array need ToString to
        // become "0" and "1".
        v8::Local<v8::String> text;
        if (name->ToString(context).ToLocal(&text))
            keys.push_back(FromV8String(isolate, text));
    }
    return true;
}

int V8ValueImpl::GetArrayLength() {
    OBJECT_OR_RETURN(0, context, object);
    // An empty array also gives 0, so callers that must tell the two apart ask IsArray.
    if (!object->IsArray())
        return 0;
    return static_cast<int>(object.As<v8::Array>()->Length());
}

CefString V8ValueImpl::GetFunctionName() {
    OBJECT_OR_RETURN(CefString(), context, object);
    if (!object->IsFunction())
        return CefString();
    return FromV8String(isolate, object.As<v8::Function>()->GetName());
}

CefRefPtr<CefV8Value> V8ValueImpl::ExecuteFunction(CefRefPtr<CefV8Value> object,
                                                   const CefV8ValueList &arguments) {
    return ExecuteFunctionWithContext(nullptr, object, arguments);
}

// Calls the wrapped function and returns its wrapped result. Null has two sources: a refused call,
// which leaves exception_ as it was, and a call that threw, which replaces it.
CefRefPtr<CefV8Value> V8ValueImpl::ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                              CefRefPtr<CefV8Value> object,
                                                              const CefV8ValueList &arguments) {
    // An empty or invalid argument stops the call before the function runs.
    for (const CefRefPtr<CefV8Value> &argument : arguments) {
        if (!argument || !argument->IsValid())
            return nullptr;
    }
    OBJECT_OR_RETURN(nullptr, own_context, function);
    if (!function->IsFunction())
        return nullptr;
    // The given context, else the current one, else the function's own.
    v8::Local<v8::Context> run_context = own_context;
    if (context) {
        // A context given by the caller but already released refuses the call instead of falling
        // back to another one.
        run_context = static_cast<V8ContextImpl *>(context.get())->local();
        if (run_context.IsEmpty())
            return nullptr;
    } else if (isolate->InContext()) {
        run_context = isolate->GetCurrentContext();
    }
    // Entered before the conversions below, because ToLocal can only build a date while a context
    // is current.
    v8::Context::Scope context_scope(run_context);
    // Without a receiver, the global object of the context the call runs in is passed as "this".
    v8::Local<v8::Value> receiver =
        object ? ToLocal(isolate, object) : v8::Local<v8::Value>(run_context->Global());
    std::vector<v8::Local<v8::Value>> argv;
    argv.reserve(arguments.size());
    for (const CefRefPtr<CefV8Value> &argument : arguments)
        argv.push_back(ToLocal(isolate, argument));

    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Value> result;
    bool ok = function.As<v8::Function>()
                  ->Call(run_context, receiver, static_cast<int>(argv.size()), argv.data())
                  .ToLocal(&result);
    if (!ok || try_catch.HasCaught()) {
        exception_ = MakeException(isolate, run_context, try_catch);
        // CanContinue is false after termination, which must not be thrown again, so that case
        // goes to the console branch. ReThrow passes the exception to the next outer handler when
        // try_catch is destroyed; null is still returned here.
        if (rethrow_ && try_catch.CanContinue()) {
            try_catch.ReThrow();
        } else if (RendererRuntime *runtime = RendererRuntime::Current()) {
            // Not rethrown: the page's console shows it as an uncaught error.
            V8ContextImpl *page = V8ContextImpl::From(run_context);
            runtime->SendConsole(page ? page->frame() : nullptr, "error",
                                 "Uncaught " + ExceptionText(isolate, run_context, try_catch));
        }
        return nullptr;
    }
    // A call that succeeds clears the exception left by an earlier one.
    exception_ = nullptr;
    return Wrap(isolate, run_context, result).get();
}

// Turns one script call into one Execute call on the handler. It runs inside V8's callback, so
// handles made here live in the scope V8 opened for it.
void InvokeNativeHandler(const v8::FunctionCallbackInfo<v8::Value> &info, CefV8Handler *handler,
                         const CefString &name) {
    v8::Isolate *isolate = info.GetIsolate();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    if (!handler) {
        // ThrowException only marks the exception as pending; script sees it once the callback
        // returns, so nothing more may run here.
        isolate->ThrowException(
            v8::Exception::Error(ToV8String(isolate, std::string("No handler."))));
        return;
    }
    CefV8ValueList arguments;
    arguments.reserve(static_cast<size_t>(info.Length()));
    for (int i = 0; i < info.Length(); ++i)
        arguments.push_back(V8ValueImpl::Wrap(isolate, context, info[i]).get());
    // For a call written obj.f() this is obj, wrapped like any argument.
    CefRefPtr<CefV8Value> receiver = V8ValueImpl::Wrap(isolate, context, info.This()).get();
    CefRefPtr<CefV8Value> retval;
    CefString exception;
    // A handler that did not handle the call leaves the script with undefined:
    // its exception text and result are dropped. Only a handled call throws
    // its exception text, or else returns its result.
    if (!handler->Execute(name, receiver, arguments, retval, exception))
        return;
    if (!exception.empty()) {
        isolate->ThrowException(v8::Exception::Error(ToV8String(isolate, exception)));
        return;
    }
    // When nothing is set, script receives undefined, which is also the outcome for a null or
    // invalid result.
    if (retval && retval->IsValid())
        info.GetReturnValue().Set(V8ValueImpl::ToLocal(isolate, retval));
}

}  // namespace orvcef

// Factories.

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() {
    // Wrappers of plain values hold copies and touch no V8 state, so they can be made without a
    // current context, unlike objects, arrays and functions.
    return new orvcef::V8ValueImpl(orvcef::V8ValueImpl::Kind::kUndefined);
}

CefRefPtr<CefV8Value> CefV8Value::CreateNull() {
    return new orvcef::V8ValueImpl(orvcef::V8ValueImpl::Kind::kNull);
}

CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) {
    auto *v = new orvcef::V8ValueImpl(orvcef::V8ValueImpl::Kind::kBool);
    v->bool_ = value;
    return v;
}

CefRefPtr<CefV8Value> CefV8Value::CreateInt(int32 value) {
    auto *v = new orvcef::V8ValueImpl(orvcef::V8ValueImpl::Kind::kInt);
    v->int_ = value;
    return v;
}

CefRefPtr<CefV8Value> CefV8Value::CreateUInt(uint32 value) {
    auto *v = new orvcef::V8ValueImpl(orvcef::V8ValueImpl::Kind::kUInt);
    v->uint_ = value;
    return v;
}

CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value) {
    // The kind stays as requested: CreateDouble(2) is kDouble, while the same number read back
    // from script through Wrap is kInt.
    auto *v = new orvcef::V8ValueImpl(orvcef::V8ValueImpl::Kind::kDouble);
    v->double_ = value;
    return v;
}

CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString &value) {
    auto *v = new orvcef::V8ValueImpl(orvcef::V8ValueImpl::Kind::kString);
    v->string_ = value;
    return v;
}

CefRefPtr<CefV8Value> CefV8Value::CreateObject(CefRefPtr<CefV8Accessor> /*accessor*/) {
    // This is the engine object of the isolate's current context, so Object::New below works in
    // that same context without entering it. Outside a context there is nothing to make the object
    // in, and null is returned.
    orvcef::V8ContextImpl *context = orvcef::CreationContext();
    if (!context || context->local().IsEmpty())
        return nullptr;
    v8::Isolate *isolate = context->isolate();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> local = context->local();
    return orvcef::V8ValueImpl::Wrap(isolate, local, v8::Object::New(isolate)).get();
}

CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
    orvcef::V8ContextImpl *context = orvcef::CreationContext();
    if (!context || context->local().IsEmpty())
        return nullptr;
    v8::Isolate *isolate = context->isolate();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> local = context->local();
    // A negative length counts as 0. A length of 3 gives three holes, not three stored values.
    return orvcef::V8ValueImpl::Wrap(isolate, local,
                                     v8::Array::New(isolate, length < 0 ? 0 : length))
        .get();
}

CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString &name,
                                                 CefRefPtr<CefV8Handler> handler) {
    orvcef::V8ContextImpl *context = orvcef::CreationContext();
    if (!context || context->local().IsEmpty() || !handler)
        return nullptr;
    v8::Isolate *isolate = context->isolate();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> local = context->local();
    // The record has to exist first, since the External keeps its address. If Function::New then
    // fails, the record simply stays in the context's list until that is cleared.
    orvcef::NativeFunctionData *data = context->AddFunctionData(handler, name);
    v8::Local<v8::Function> function;
    if (!v8::Function::New(local, orvcef::FunctionCallback, v8::External::New(isolate, data))
             .ToLocal(&function))
        return nullptr;
    // This sets the name that script sees; the handler receives the copy in the record, which
    // script cannot change.
    function->SetName(orvcef::ToV8String(isolate, name));
    CefRefPtr<orvcef::V8ValueImpl> value = orvcef::V8ValueImpl::Wrap(isolate, local, function);
    // Only this wrapper is given the handler; another one made later by Wrap for the same function
    // does not get it, though calls still reach the handler through the record.
    value->set_handler(handler);
    return value.get();
}

/*
 * Converts between engine strings and V8 strings, and turns what a TryCatch holds into an engine
 * exception or a line of text. Conversions into V8 fall back to an empty string instead of an
 * empty handle, so callers can pass the result straight on. MakeException prefers the details of
 * the V8 message and turns to ExceptionText when there is none.
 */
#include "src/renderer/v8_util.h"

namespace orvcef {

v8::Local<v8::String> ToV8String(v8::Isolate *isolate, const CefString &text) {
    // The length is passed along, so zero characters inside the text are kept. V8 refuses a string
    // above its length limit, and then the empty string is used.
    return v8::String::NewFromTwoByte(isolate, reinterpret_cast<const uint16_t *>(text.c_str()),
                                      v8::NewStringType::kNormal, static_cast<int>(text.length()))
        .FromMaybe(v8::String::Empty(isolate));
}

v8::Local<v8::String> ToV8String(v8::Isolate *isolate, const std::string &utf8) {
    return v8::String::NewFromUtf8(isolate, utf8.data(), v8::NewStringType::kNormal,
                                   static_cast<int>(utf8.size()))
        .FromMaybe(v8::String::Empty(isolate));
}

CefString FromV8String(v8::Isolate *isolate, v8::Local<v8::Value> value) {
    // Nothing is converted here: the number 5 gives an empty string, while ToUtf8 gives "5".
    if (value.IsEmpty() || !value->IsString())
        return CefString();
    v8::String::Value text(isolate, value);
    return CefString(reinterpret_cast<const char16 *>(*text), static_cast<size_t>(text.length()));
}

std::string ToUtf8(v8::Isolate *isolate, v8::Local<v8::Context> context,
                   v8::Local<v8::Value> value) {
    if (value.IsEmpty())
        return std::string();
    // ToString can run script, such as an object's own toString method; an exception thrown there
    // stops at this TryCatch.
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::String> text;
    if (!value->ToString(context).ToLocal(&text))
        return std::string();
    v8::String::Utf8Value utf8(isolate, text);
    return std::string(*utf8, static_cast<size_t>(utf8.length()));
}

CefRefPtr<CefV8Exception> MakeException(v8::Isolate *isolate, v8::Local<v8::Context> context,
                                        const v8::TryCatch &try_catch) {
    CefRefPtr<V8ExceptionImpl> exception = new V8ExceptionImpl();
    v8::Local<v8::Message> message = try_catch.Message();
    if (!message.IsEmpty()) {
        exception->message = FromV8String(isolate, message->Get());
        v8::Local<v8::String> line;
        if (message->GetSourceLine(context).ToLocal(&line))
            exception->source_line = FromV8String(isolate, line);
        exception->resource_name = FromV8String(isolate, message->GetScriptResourceName());
        exception->line_number = message->GetLineNumber(context).FromMaybe(0);
        exception->start_position = message->GetStartPosition();
        exception->end_position = message->GetEndPosition();
        exception->start_column = message->GetStartColumn(context).FromMaybe(0);
        exception->end_column = message->GetEndColumn(context).FromMaybe(0);
    } else {
        exception->message = ExceptionText(isolate, context, try_catch);
    }
    return exception.get();
}

std::string ExceptionText(v8::Isolate *isolate, v8::Local<v8::Context> context,
                          const v8::TryCatch &try_catch) {
    // Termination is not an error thrown by script, so there is no useful value to turn into text.
    if (try_catch.HasTerminated())
        return "script terminated";
    return ToUtf8(isolate, context, try_catch.Exception());
}

}  // namespace orvcef

// Small conversions between engine strings and V8.
#ifndef ORVCEF_RENDERER_V8_UTIL_H_
#define ORVCEF_RENDERER_V8_UTIL_H_

#include <v8.h>

#include <string>

#include "include/cef_v8.h"

namespace orvcef {

v8::Local<v8::String> ToV8String(v8::Isolate *isolate, const CefString &text);
v8::Local<v8::String> ToV8String(v8::Isolate *isolate, const std::string &utf8);
CefString FromV8String(v8::Isolate *isolate, v8::Local<v8::Value> value);
// String(value) as script would give it; empty when that throws.
std::string ToUtf8(v8::Isolate *isolate, v8::Local<v8::Context> context,
                   v8::Local<v8::Value> value);

// The exception caught by |try_catch|, as an engine exception object.
CefRefPtr<CefV8Exception> MakeException(v8::Isolate *isolate, v8::Local<v8::Context> context,
                                        const v8::TryCatch &try_catch);
// "Error: text" form of the caught exception.
std::string ExceptionText(v8::Isolate *isolate, v8::Local<v8::Context> context,
                          const v8::TryCatch &try_catch);

class V8ExceptionImpl : public CefV8Exception {
public:
    CefString GetMessage() override { return message; }
    CefString GetSourceLine() override { return source_line; }
    CefString GetScriptResourceName() override { return resource_name; }
    int GetLineNumber() override { return line_number; }
    int GetStartPosition() override { return start_position; }
    int GetEndPosition() override { return end_position; }
    int GetStartColumn() override { return start_column; }
    int GetEndColumn() override { return end_column; }

    CefString message, source_line, resource_name;
    int line_number = 0, start_position = 0, end_position = 0, start_column = 0, end_column = 0;

private:
    IMPLEMENT_REFCOUNTING(V8ExceptionImpl);
};

}  // namespace orvcef

#endif  // ORVCEF_RENDERER_V8_UTIL_H_

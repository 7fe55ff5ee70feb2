// Extensions map onto V8's own extension mechanism: V8 evaluates the code in
// every context that names the extension, and resolves its "native function"
// declarations through GetNativeFunctionTemplate, which this engine routes to
// the extension's CefV8Handler.
#include "src/renderer/extension.h"

#include <v8.h>

#include <deque>
#include <memory>
#include <string>

#include "include/cef_v8.h"
#include "src/renderer/v8_util.h"
#include "src/renderer/v8_value.h"

namespace orvcef {
namespace {

struct NativeName {
    class ExtensionImpl *extension;
    CefString name;
};

class ExtensionImpl : public v8::Extension {
public:
    ExtensionImpl(const char *name, const char *source, CefRefPtr<CefV8Handler> handler)
        : v8::Extension(name, source), handler_(handler) {}

    v8::Local<v8::FunctionTemplate> GetNativeFunctionTemplate(v8::Isolate *isolate,
                                                              v8::Local<v8::String> name) override {
        // V8 asks once per isolate and name, so the data can live as long as the extension.
        natives_.push_back(
            std::make_unique<NativeName>(NativeName{this, FromV8String(isolate, name)}));
        return v8::FunctionTemplate::New(isolate, &Call,
                                         v8::External::New(isolate, natives_.back().get()));
    }

    void ReleaseHandler() { handler_ = nullptr; }

private:
    static void Call(const v8::FunctionCallbackInfo<v8::Value> &info) {
        auto *native = static_cast<NativeName *>(info.Data().As<v8::External>()->Value());
        InvokeNativeHandler(info, native->extension->handler_.get(), native->name);
    }

    CefRefPtr<CefV8Handler> handler_;
    std::vector<std::unique_ptr<NativeName>> natives_;
};

// V8 keeps pointers to the name and source, so both live for the process.
std::deque<std::string> g_texts;
std::vector<ExtensionImpl *> g_extensions;
std::vector<const char *> g_names;
bool g_closed = false;

// The script as one-byte text, or false when it holds characters above U+00FF.
bool ToLatin1(const CefString &text, std::string *out) {
    out->clear();
    out->reserve(text.length());
    for (size_t i = 0; i < text.length(); ++i) {
        auto c = static_cast<uint16_t>(text.c_str()[i]);
        if (c > 0xFF)
            return false;
        out->push_back(static_cast<char>(c));
    }
    return true;
}

}  // namespace

std::vector<const char *> RegisteredExtensionNames() {
    return g_names;
}

void CloseExtensionRegistration() {
    g_closed = true;
}

void ReleaseExtensionHandlers() {
    for (ExtensionImpl *extension : g_extensions)
        extension->ReleaseHandler();
}

}  // namespace orvcef

bool CefRegisterExtension(const CefString &extension_name, const CefString &javascript_code,
                          CefRefPtr<CefV8Handler> handler) {
    using namespace orvcef;
    std::string name = extension_name.ToString();
    std::string source;
    if (g_closed || name.empty() || !ToLatin1(javascript_code, &source))
        return false;
    for (const char *existing : g_names) {
        if (name == existing)
            return false;
    }
    g_texts.push_back(name);
    const char *name_text = g_texts.back().c_str();
    g_texts.push_back(source);
    const char *source_text = g_texts.back().c_str();
    auto extension = std::make_unique<ExtensionImpl>(name_text, source_text, handler);
    g_extensions.push_back(extension.get());
    g_names.push_back(name_text);
    v8::RegisterExtension(std::move(extension));
    return true;
}

// A renderer that exercises the engine interface for the engine tests: it
// registers the extension "v8/test" and reports what the engine tells it as
// process messages to its host.
#include <string>

#include "include/cef_app.h"
#include "include/cef_task.h"

namespace {

// Acts as a renderer process that makes the engine's behaviour visible to a host. Page script
// calls the natives on testext, which all end in one handler's Execute; the host sends named
// messages, which the app answers with messages of its own. Engine callbacks for contexts and
// focus are turned into messages too. Both routes share the app object: script stores a function
// and its context there, and a later host message runs it. The natives are declared inside a
// function, so pages reach them through testext and not as globals.
const char kExtension[] = R"(
var testext = {};
(function() {
  native function describe();
  native function send();
  native function answer();
  native function keep();
  native function whereami();
  native function roundtrip();
  native function make();
  native function late();
  native function later();
  testext.describe = describe;
  testext.send = send;
  testext.answer = answer;
  testext.keep = keep;
  testext.whereami = whereami;
  testext.roundtrip = roundtrip;
  testext.make = make;
  testext.late = late;
  testext.later = later;
})();
)";

// Frame ids are 64-bit and a message's integers are ints, so ids travel as decimal text. No frame
// gives an empty string.
std::string Id(CefRefPtr<CefFrame> frame) {
    return frame ? std::to_string(frame->GetIdentifier()) : std::string();
}

// The first matching test names the value, so narrow types come before wide ones: 4000000000 fails
// IsInt and becomes "uint:4000000000". Arrays and functions are objects in JavaScript too and must
// be tested before IsObject.
std::string Describe(CefRefPtr<CefV8Value> v) {
    // The null check must stay in front, as the calls below go through the pointer. A value also
    // turns invalid when its context is released.
    if (!v || !v->IsValid())
        return "invalid";
    if (v->IsUndefined())
        return "undefined";
    if (v->IsNull())
        return "null";
    if (v->IsBool())
        return v->GetBoolValue() ? "bool:true" : "bool:false";
    if (v->IsInt())
        return "int:" + std::to_string(v->GetIntValue());
    if (v->IsUInt())
        return "uint:" + std::to_string(v->GetUIntValue());
    // std::to_string writes six decimals, so 1.5 reads "double:1.500000".
    if (v->IsDouble())
        return "double:" + std::to_string(v->GetDoubleValue());
    if (v->IsString())
        return "string:" + v->GetStringValue().ToString();
    // A date is expected not to count as an object; the longer text would show up in a test if it
    // did.
    if (v->IsDate())
        return v->IsObject() ? "date (also an object)" : "date";
    if (v->IsArray())
        return "array:" + std::to_string(v->GetArrayLength());
    if (v->IsFunction())
        return "function:" + v->GetFunctionName().ToString();
    if (v->IsObject()) {
        // Each key is followed by a semicolon, so {k: 1} gives "object:k;" and an empty object
        // gives "object:".
        std::vector<CefString> keys;
        v->GetKeys(keys);
        std::string out = "object:";
        for (const CefString &key : keys)
            out += key.ToString() + ";";
        return out;
    }
    return "other";
}

// Without a browser the message is dropped silently. The script function send does not go through
// here because it has to return whether the message was taken.
void Send(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message) {
    if (browser)
        browser->SendProcessMessage(PID_BROWSER, message);
}

// One object is both the app and its render process handler, so GetRenderProcessHandler hands out
// the object itself, and state set in one role is at hand in the other.
class TestApp : public CefApp, public CefRenderProcessHandler {
public:
    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

    void OnWebKitInitialized() override;

    void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                          CefRefPtr<CefV8Context> context) override {
        CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("ContextCreated");
        m->GetArgumentList()->SetString(0, Id(frame));
        // Tells whether the frame already reports the new context as its current one while the
        // callback runs.
        m->GetArgumentList()->SetBool(1, context->IsSame(frame->GetV8Context()));
        m->GetArgumentList()->SetBool(2, context->GetBrowser()->IsSame(browser));
        Send(browser, m);
    }

    void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context) override {
        CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("ContextReleased");
        m->GetArgumentList()->SetString(0, Id(frame));
        // The frame is asked for its context first, so a frame that no longer has one is reported
        // as false instead of being dereferenced.
        m->GetArgumentList()->SetBool(
            1, frame->GetV8Context() && frame->GetV8Context()->IsSame(context));
        // Records that the context can still be used during this callback; its values turn invalid
        // afterwards.
        m->GetArgumentList()->SetBool(2, context->IsValid());
        Send(browser, m);
        // The kept callback's context stays referenced here to show it goes invalid.
    }

    void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefDOMNode> node) override {
        CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("Focus");
        // Clearing the focus brings no node, which is reported as an empty tag and not editable.
        m->GetArgumentList()->SetString(0, node ? node->GetElementTagName() : CefString());
        m->GetArgumentList()->SetBool(1, node && node->IsEditable());
        m->GetArgumentList()->SetString(2, Id(frame));
        Send(browser, m);
    }

    // Off by default in the engine: no message should ever come from here.
    void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Exception> exception,
                             CefRefPtr<CefV8StackTrace> stack_trace) override {
        Send(browser, CefProcessMessage::Create("UncaughtException"));
    }

    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                  CefRefPtr<CefProcessMessage> message) override;

    // Set together with the function by keep, so one is never without the other until main clears
    // them. A second keep replaces the pair.
    CefRefPtr<CefV8Context> kept_context;
    CefRefPtr<CefV8Value> kept_function;
    // Results of the two registrations under one name, sent back by Status. The tests expect true
    // for the first and false for the second.
    bool first_registration = false;
    bool duplicate_registration = false;

private:
    IMPLEMENT_REFCOUNTING(TestApp);
};

// Runs a page function in its context, then tells the host where it ran.
class LaterTask : public CefTask {
public:
    // The task holds references to both, so they last until it runs, after the script that posted
    // it has returned.
    LaterTask(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> function)
        : context_(context), function_(function) {}

    void Execute() override {
        // The task runs outside page script, so it has to enter the context itself. If that fails,
        // neither the call nor the "Later" message happens.
        if (!context_->Enter())
            return;
        function_->ExecuteFunction(nullptr, CefV8ValueList());
        CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("Later");
        // The thread is checked inside the task, where it really runs; the tests expect true for
        // the renderer thread and false for the UI thread.
        m->GetArgumentList()->SetBool(0, CefCurrentlyOn(TID_RENDERER));
        m->GetArgumentList()->SetBool(1, CefCurrentlyOn(TID_UI));
        Send(context_->GetBrowser(), m);
        context_->Exit();
    }

private:
    CefRefPtr<CefV8Context> context_;
    CefRefPtr<CefV8Value> function_;
    IMPLEMENT_REFCOUNTING(LaterTask);
};

// Serves each native of the extension, and the function built by make, through one Execute that
// picks its branch by function name.
class TestHandler : public CefV8Handler {
public:
    // The pointer is not counted; main holds the app's reference until the engine has returned.
    explicit TestHandler(TestApp *app) : app_(app) {}

    // Returning false means the call was not handled: the engine then drops the result and the
    // exception text, and script sees undefined. An exception is thrown only when its text is set
    // and true is returned.
    bool Execute(const CefString &name, CefRefPtr<CefV8Value> object,
                 const CefV8ValueList &arguments, CefRefPtr<CefV8Value> &retval,
                 CefString &exception) override {
        std::string fn = name.ToString();
        CefRefPtr<CefV8Context> current = CefV8Context::GetCurrentContext();
        if (fn == "describe") {
            std::string out;
            // Descriptions are joined by commas, so describe(true, -7) gives "bool:true,int:-7".
            for (size_t i = 0; i < arguments.size(); ++i)
                out += (i ? "," : "") + Describe(arguments[i]);
            retval = CefV8Value::CreateString(out);
            return true;
        }
        if (fn == "send") {
            if (arguments.empty() || !arguments[0]->IsString())
                return false;
            CefRefPtr<CefProcessMessage> m =
                CefProcessMessage::Create(arguments[0]->GetStringValue());
            CefRefPtr<CefListValue> list = m->GetArgumentList();
            for (size_t i = 1; i < arguments.size(); ++i) {
                CefRefPtr<CefV8Value> a = arguments[i];
                // The message name takes argument 0, so the rest move down by one: in send('Note',
                // 3, false) the 3 lands at index 0 and false at index 1.
                size_t at = i - 1;
                // Whole numbers are tested before doubles so that 3 arrives as an int and 2.5 as a
                // double. Anything without a branch, such as null or an object, is sent as null
                // and keeps the later arguments in place.
                if (a->IsBool())
                    list->SetBool(at, a->GetBoolValue());
                else if (a->IsInt())
                    list->SetInt(at, a->GetIntValue());
                else if (a->IsDouble())
                    list->SetDouble(at, a->GetDoubleValue());
                else if (a->IsString())
                    list->SetString(at, a->GetStringValue());
                else
                    list->SetNull(at);
            }
            // Sent on the browser of the calling page, with the engine's verdict as the result:
            // false for a message above the size limit.
            retval =
                CefV8Value::CreateBool(current->GetBrowser()->SendProcessMessage(PID_BROWSER, m));
            return true;
        }
        if (fn == "answer") {
            // answer(handled, exception text, result): the handler's outcome as given.
            if (arguments.size() != 3)
                return false;
            // Filled in even when the call is to be reported as not handled, so a test can see
            // that the engine ignores them. With handled true and an empty text, answer(true, '',
            // 5) simply returns 5.
            exception = arguments[1]->GetStringValue();
            retval = arguments[2];
            return arguments[0]->GetBoolValue();
        }
        if (fn == "keep") {
            if (arguments.size() != 1 || !arguments[0]->IsFunction()) {
                exception = "keep needs a function";
                // True despite the error, since an unhandled call would lose the exception text.
                return true;
            }
            app_->kept_function = arguments[0];
            // The context is stored too because a host message arrives with no page script
            // running, and the function has to be called inside its own page.
            app_->kept_context = current;
            return true;
        }
        if (fn == "whereami") {
            CefRefPtr<CefFrame> frame = current->GetFrame();
            // The frame's context, the entered context and the running one must agree; if not, the
            // suffix makes the difference visible in the result.
            bool same = frame->GetV8Context()->IsSame(current) &&
                        CefV8Context::GetEnteredContext()->IsSame(current) &&
                        CefV8Context::InContext();
            retval = CefV8Value::CreateString(Id(frame) + (same ? "" : " (other context)"));
            return true;
        }
        if (fn == "roundtrip") {
            // Hands the value straight back. An object comes back as itself, while a date comes
            // back as a new Date with the same time.
            if (!arguments.empty())
                retval = arguments[0];
            return true;
        }
        if (fn == "make") {
            CefRefPtr<CefV8Value> obj = CefV8Value::CreateObject(nullptr);
            obj->SetValue("n", CefV8Value::CreateInt(5), V8_PROPERTY_ATTRIBUTE_NONE);
            // Read-only, so a page's m.s = 'changed' has no effect and the text stays as made
            // here.
            obj->SetValue("s", CefV8Value::CreateString("\xE4\xB8\xAD"),
                          V8_PROPERTY_ATTRIBUTE_READONLY);
            CefRefPtr<CefV8Value> list = CefV8Value::CreateArray(2);
            // Above 2147483647, the largest int, so it shows that unsigned values survive
            // unharmed.
            list->SetValue(0, CefV8Value::CreateUInt(4000000000u));
            list->SetValue(1, CefV8Value::CreateNull());
            obj->SetValue("list", list, V8_PROPERTY_ATTRIBUTE_NONE);
            // Bound to this same handler, so calling m.twice(21) comes back into Execute under the
            // name "twice" and returns 42.
            obj->SetValue("twice", CefV8Value::CreateFunction("twice", this),
                          V8_PROPERTY_ATTRIBUTE_NONE);
            retval = obj;
            return true;
        }
        if (fn == "twice") {
            retval = CefV8Value::CreateInt(arguments.empty() ? 0 : arguments[0]->GetIntValue() * 2);
            return true;
        }
        if (fn == "later") {
            // later(function): the function runs in a task posted to this
            // thread; the result tells whether the post and one to another
            // thread were taken.
            if (arguments.size() != 1 || !arguments[0]->IsFunction())
                return false;
            // The same task object is offered to two threads. The post to IO is expected to be
            // refused; were it taken, the function would run a second time and the result would
            // read "posted, also to IO".
            CefRefPtr<CefTask> task = new LaterTask(current, arguments[0]);
            retval = CefV8Value::CreateString(
                std::string(CefPostTask(TID_RENDERER, task) ? "posted" : "refused") +
                (CefPostTask(TID_IO, task) ? ", also to IO" : ""));
            return true;
        }
        if (fn == "late") {
            // Called from a page, so the registration comes too late and is expected to return
            // false.
            retval = CefV8Value::CreateBool(CefRegisterExtension("v8/late", "var late = 1;", this));
            return true;
        }
        return false;
    }

private:
    TestApp *app_;
    IMPLEMENT_REFCOUNTING(TestHandler);
};

void TestApp::OnWebKitInitialized() {
    CefRefPtr<CefV8Handler> handler = new TestHandler(this);
    // Registered here, before a page context exists, so that pages find testext from the start.
    // The second call repeats the name with other code just to record the engine's answer.
    first_registration = CefRegisterExtension("v8/test", kExtension, handler);
    duplicate_registration = CefRegisterExtension("v8/test", "var other = 1;", handler);
}

// Answers messages by name, mostly with a message built from what the engine returns. An unknown
// name is ignored but still reported as handled.
bool TestApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                       CefRefPtr<CefProcessMessage> message) {
    std::string name = message->GetName().ToString();
    CefRefPtr<CefListValue> in = message->GetArgumentList();
    if (name == "Echo") {
        CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("Echo");
        CefRefPtr<CefListValue> out = m->GetArgumentList();
        for (size_t i = 0; i < in->GetSize(); ++i) {
            // The stored type picks the getter, because one of the wrong type yields an empty
            // value such as 0 and would lose the argument. Types without a case come back as null.
            switch (in->GetType(i)) {
                case VTYPE_BOOL:
                    out->SetBool(i, in->GetBool(i));
                    break;
                case VTYPE_INT:
                    out->SetInt(i, in->GetInt(i));
                    break;
                case VTYPE_DOUBLE:
                    out->SetDouble(i, in->GetDouble(i));
                    break;
                case VTYPE_STRING:
                    out->SetString(i, in->GetString(i));
                    break;
                default:
                    out->SetNull(i);
            }
        }
        Send(browser, m);
    } else if (name == "Probe") {
        // Getters at a missing index and of the wrong type, and the list's protection.
        CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("Probe");
        CefRefPtr<CefListValue> out = m->GetArgumentList();
        // Index 9 lies past the end of the host's one-argument list, so 0, false, an empty string
        // and an invalid type are expected.
        out->SetInt(0, in->GetInt(9));
        out->SetBool(1, in->GetBool(9));
        out->SetString(2, in->GetString(9));
        out->SetBool(3, in->GetType(9) == VTYPE_INVALID);
        out->SetInt(4, in->GetInt(0));  // argument 0 is a string
        // A received message must refuse changes. The attempt to overwrite argument 0 comes before
        // the read below, which then shows the text is still there.
        out->SetBool(5, message->IsReadOnly() && !in->SetInt(0, 1));
        out->SetString(6, in->GetString(0));
        Send(browser, m);
    } else if (name == "Invoke") {
        CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("Invoked");
        CefRefPtr<CefListValue> out = m->GetArgumentList();
        // Nothing kept and a context gone with its page both answer "invalid". The order matters:
        // the function is looked at only after a kept context has been found.
        if (!kept_context || !kept_context->IsValid() || !kept_function->IsValid()) {
            out->SetString(0, "invalid");
        } else {
            // Entered for the call and left again before the result is examined; each Enter needs
            // its Exit.
            kept_context->Enter();
            CefV8ValueList args = {CefV8Value::CreateString(in->GetString(0)),
                                   CefV8Value::CreateInt(in->GetInt(1))};
            CefRefPtr<CefV8Value> result = kept_function->ExecuteFunction(nullptr, args);
            kept_context->Exit();
            // No result means the function threw, and the text then comes from the function's
            // stored exception. For function (s, n) { return s + n; } with "a" and 7 the answer is
            // "result:string:a7".
            if (result)
                out->SetString(0, "result:" + Describe(result));
            else
                out->SetString(
                    0, "exception:" + kept_function->GetException()->GetMessage().ToString());
        }
        Send(browser, m);
    } else if (name == "InvokeWithEmpty") {
        // The kept function with an empty second argument.
        CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("Invoked");
        kept_context->Enter();
        CefV8ValueList args = {CefV8Value::CreateString("x"), nullptr};
        CefRefPtr<CefV8Value> result = kept_function->ExecuteFunction(nullptr, args);
        kept_context->Exit();
        // Keeps three outcomes apart: the function ran, it threw, or it was not run at all. The
        // tests expect "none", with the page's run counter still at 0.
        m->GetArgumentList()->SetString(0, result ? "result:" + Describe(result)
                                           : kept_function->HasException() ? "exception"
                                                                           : "none");
        Send(browser, m);
    } else if (name == "Frames") {
        CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("Frames");
        std::vector<int64> ids;
        browser->GetFrameIdentifiers(ids);
        std::string list;
        for (int64 id : ids) {
            CefRefPtr<CefFrame> frame = browser->GetFrame(id);
            CefRefPtr<CefFrame> parent = frame->GetParent();
            // The main frame is marked as such and a child names its parent, as in
            // "100(main);1099511627781<100;".
            list += std::to_string(id) + (frame->IsMain() ? "(main)" : "<" + Id(parent)) + ";";
        }
        m->GetArgumentList()->SetString(0, list);
        m->GetArgumentList()->SetBool(1, browser->GetMainFrame()->IsMain());
        m->GetArgumentList()->SetInt(2, browser->GetIdentifier());
        Send(browser, m);
    } else if (name == "Status") {
        CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("Status");
        m->GetArgumentList()->SetBool(0, first_registration);
        m->GetArgumentList()->SetBool(1, duplicate_registration);
        Send(browser, m);
    }
    return true;
}

}  // namespace

int main(int argc, char *argv[]) {
    CefMainArgs args(argc, argv);
    CefRefPtr<TestApp> app = new TestApp();
    // Blocks until the renderer is done and returns its exit code, or a negative value if this was
    // not started as a child process.
    int code = CefExecuteProcess(args, app.get(), nullptr);
    // The app is still referenced here, so the kept function and its context are let go explicitly
    // instead of staying until the app is destroyed.
    app->kept_function = nullptr;
    app->kept_context = nullptr;
    // A negative value is turned into 0, so it does not become an exit status of its own.
    return code < 0 ? 0 : code;
}

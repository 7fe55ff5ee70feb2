// zarn_cef::ClientApp in process: the command-line policy, the scheme and
// cookie set-up, the handler getters and the reference counting; the manager.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "browser_subprocess/cef_manager.h"
#include "browser_subprocess/client_app.h"
#include "include/cef_browser.h"
#include "include/cef_cookie.h"
#include "include/cef_process_message.h"
#include "orvcef/engine_extras.h"

namespace {

// Records every call the policy makes on the command line.
class RecordingCommandLine : public CefCommandLine {
public:
    // The flag with_value tells AppendSwitch(name) apart from AppendSwitchWithValue(name, ""):
    // both would otherwise be recorded as the same name with an empty value.
    struct Call {
        std::string name;
        std::string value;
        bool with_value;
        bool operator==(const Call &o) const {
            return name == o.name && value == o.value && with_value == o.with_value;
        }
    };

    std::vector<Call> calls;
    // Goes up when the code under test asks about switches through HasSwitches, HasSwitch,
    // GetSwitchValue or GetSwitches. The tests expect 0, so a policy that looks before it appends
    // fails even if its appended switches are right.
    int presence_tests = 0;

    bool IsValid() override { return true; }
    bool IsReadOnly() override { return false; }
    CefRefPtr<CefCommandLine> Copy() override { return nullptr; }
    // Changes other than appended switches are recorded under the method's own name, so an
    // unexpected one shows up as an extra entry in calls and breaks the comparison with the
    // expected list.
    void InitFromArgv(int, const char *const *) override {
        calls.push_back({"InitFromArgv", "", false});
    }
    void InitFromString(const CefString &) override {
        calls.push_back({"InitFromString", "", false});
    }
    void Reset() override { calls.push_back({"Reset", "", false}); }
    void GetArgv(std::vector<CefString> &) override {}
    CefString GetCommandLineString() override { return CefString(); }
    CefString GetProgram() override { return CefString(); }
    void SetProgram(const CefString &) override { calls.push_back({"SetProgram", "", false}); }
    bool HasSwitches() override {
        ++presence_tests;
        return true;
    }
    // Answers true whatever the name, so a policy that skipped switches already present would
    // append nothing here and fall short of the expected calls.
    bool HasSwitch(const CefString &) override {
        ++presence_tests;
        return true;
    }
    CefString GetSwitchValue(const CefString &) override {
        ++presence_tests;
        return CefString();
    }
    void GetSwitches(SwitchMap &) override { ++presence_tests; }
    // The name is stored exactly as passed, with no prefix removed or added. That is why the
    // expected list holds "--enable-npapi" with its dashes and "disable-gpu" without.
    void AppendSwitch(const CefString &name) override {
        calls.push_back({name.ToString(), "", false});
    }
    void AppendSwitchWithValue(const CefString &name, const CefString &value) override {
        calls.push_back({name.ToString(), value.ToString(), true});
    }
    bool HasArguments() override { return false; }
    void GetArguments(ArgumentList &) override {}
    void AppendArgument(const CefString &) override {
        calls.push_back({"AppendArgument", "", false});
    }
    void PrependWrapper(const CefString &) override {
        calls.push_back({"PrependWrapper", "", false});
    }

private:
    IMPLEMENT_REFCOUNTING(RecordingCommandLine);
};

// Counts the custom schemes added through it and reports success for each, so a caller has no
// failure to react to. The cookie scheme test expects the count to stay 0.
class CountingRegistrar : public CefSchemeRegistrar {
public:
    bool AddCustomScheme(const CefString &, bool, bool, bool) override {
        ++added;
        return true;
    }
    int added = 0;

private:
    IMPLEMENT_REFCOUNTING(CountingRegistrar);
};

// A ClientApp that reports its destruction.
class ObservedApp : public zarn_cef::ClientApp {
public:
    // The pointer is borrowed and written in the destructor, so the bool must outlive the last
    // reference to the app. The tests declare it before the app for that reason.
    explicit ObservedApp(bool *destroyed) : destroyed_(destroyed) {}
    ~ObservedApp() override { *destroyed_ = true; }

private:
    bool *destroyed_;
};

// Converts to std::string, so that lists can be compared with plain literals and gtest can print a
// mismatch. Order and duplicates are kept.
std::vector<std::string> Strings(const std::vector<CefString> &list) {
    std::vector<std::string> out;
    for (const CefString &s : list)
        out.push_back(s.ToString());
    return out;
}

// Declared first: with every test in one process it must still see no manager.
TEST(CommandLinePolicyTest, SubProcessesKeepTheirCommandLineAndMakeNoManager) {
    CefRefPtr<zarn_cef::ClientApp> app = new zarn_cef::ClientApp();
    // The last type is a single space: it is not empty, so it must be treated as a sub-process
    // too. An empty type stands for the browser process, as the next test passes it.
    for (const char *type : {"renderer", "gpu-process", "utility", "ppapi", " "}) {
        CefRefPtr<RecordingCommandLine> command_line = new RecordingCommandLine();
        app->OnBeforeCommandLineProcessing(type, command_line.get());
        EXPECT_TRUE(command_line->calls.empty()) << type;
        EXPECT_EQ(command_line->presence_tests, 0) << type;
        // The raw pointer becomes a temporary reference for the call. A count back at one shows
        // that the app kept no reference to the command line afterwards.
        EXPECT_TRUE(command_line->HasOneRef()) << type;
    }
    EXPECT_FALSE(zarn_cef::CefManager::InstanceCreated());
}

TEST(CommandLinePolicyTest, BrowserProcessGetsNineSwitchesInOrder) {
    CefRefPtr<zarn_cef::ClientApp> app = new zarn_cef::ClientApp();
    using Call = RecordingCommandLine::Call;
    const std::vector<Call> expected = {
        {"ppapi-flash-version", "20.0.0.228", true},
        {"ppapi-flash-path", "PepperFlash\\pepflashplayer.dll", true},
        {"--enable-npapi", "", false},
        {"process-per-site", "", false},
        {"disable-gpu", "", false},
        {"disable-gpu-compositing", "", false},
        {"disable-extensions", "", false},
        {"disable-surfaces", "", false},
        {"enable-begin-frame-scheduling", "", false},
    };
    // The same nine calls again when the switches are already there: no
    // presence test is made.
    for (int round = 0; round < 2; ++round) {
        // The recorder is new in each round while the app stays the same, so round two must again
        // give nine calls, not eighteen, and must not depend on what the app did in round one.
        CefRefPtr<RecordingCommandLine> command_line = new RecordingCommandLine();
        app->OnBeforeCommandLineProcessing(CefString(), command_line.get());
        // ASSERT rather than EXPECT: the loop below indexes calls by the expected size and would
        // read past the end of a shorter vector.
        ASSERT_EQ(command_line->calls.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_TRUE(command_line->calls[i] == expected[i])
                << "call " << i << ": " << command_line->calls[i].name;
        EXPECT_EQ(command_line->presence_tests, 0);
        EXPECT_TRUE(command_line->HasOneRef());
    }
    EXPECT_TRUE(zarn_cef::CefManager::InstanceCreated());
}

TEST(CommandLinePolicyTest, EngineCommandLineEndsWithTheSwitches) {
    CefRefPtr<zarn_cef::ClientApp> app = new zarn_cef::ClientApp();
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    command_line->InitFromString("orvexa.exe --disable-gpu");
    app->OnBeforeCommandLineProcessing(CefString(), command_line);
    std::vector<CefString> argv;
    command_line->GetArgv(argv);
    // A switch already present is appended again; it keeps one value.
    EXPECT_EQ(Strings(argv), (std::vector<std::string>{
                                 "orvexa.exe", "--disable-gpu", "--ppapi-flash-version=20.0.0.228",
                                 "--ppapi-flash-path=PepperFlash\\pepflashplayer.dll",
                                 "--enable-npapi", "--process-per-site", "--disable-gpu",
                                 "--disable-gpu-compositing", "--disable-extensions",
                                 "--disable-surfaces", "--enable-begin-frame-scheduling"}));
    CefCommandLine::SwitchMap switches;
    command_line->GetSwitches(switches);
    // The argument list has ten switches after the program name, with --disable-gpu in it twice.
    // The map is keyed by name, so the two fall together: 10 - 1 = 9.
    EXPECT_EQ(switches.size(), 9u);
}

TEST(CefManagerTest, OneInstanceWithFrameSchedulingEnabled) {
    zarn_cef::CefManager *first = zarn_cef::CefManager::GetInstance();
    EXPECT_EQ(zarn_cef::CefManager::GetInstance(), first);
    EXPECT_TRUE(first->IsFrameSchedulingEnabled());
    EXPECT_NE(first->GetMessageDispatcher(), nullptr);
    // GetWeakFlag hands out a weak pointer, so an unexpired one shows that a strong reference is
    // still held elsewhere while the manager lives.
    EXPECT_FALSE(first->GetWeakFlag().expired());
}

TEST(SupportWeakCallbackTest, ThreadsAskingAtOnceGetTheSameFlag) {
    class Owner : public kbase::SupportWeakCallback {};
    // A fresh owner in each round makes the four threads compete for its first flag again; with a
    // single owner, that first request would happen just once.
    for (int round = 0; round < 50; ++round) {
        Owner owner;
        // Sized before the threads start and not resized after: each thread writes its own element
        // through a reference, so the writes need no lock, but growing the vector would leave
        // those references dangling.
        std::vector<std::weak_ptr<kbase::WeakFlag>> flags(4);
        std::vector<std::thread> threads;
        for (auto &flag : flags)
            threads.emplace_back([&owner, &flag] { flag = owner.GetWeakFlag(); });
        // The joins must come before the flags are read, as they make the threads' writes visible
        // here. Destroying a thread that is still joinable would also end the program.
        for (std::thread &thread : threads)
            thread.join();
        std::shared_ptr<kbase::WeakFlag> first = flags[0].lock();
        // Without this check, four expired flags would all lock to null, compare equal and let the
        // test pass.
        ASSERT_TRUE(first);
        for (auto &flag : flags)
            EXPECT_EQ(flag.lock(), first);
    }
}

TEST(ClientAppTest, SchemesHttpThenHttpsReachTheCookieManager) {
    CefRefPtr<zarn_cef::ClientApp> app = new zarn_cef::ClientApp();
    orvcef::SetGlobalCookieManagerAvailable(true);
    // The marker "before" makes the later change visible: the final list must have replaced it,
    // not been added to it.
    CefCookieManager::GetGlobalManager(nullptr)->SetSupportedSchemes({"before"}, nullptr);

    CefRefPtr<CountingRegistrar> registrar = new CountingRegistrar();
    app->OnRegisterCustomSchemes(registrar.get());
    EXPECT_EQ(registrar->added, 0);
    EXPECT_TRUE(registrar->HasOneRef());
    app->OnContextInitialized();
    EXPECT_EQ(Strings(orvcef::CookieableSchemes()), (std::vector<std::string>{"http", "https"}));

    // Without a cookie manager nothing happens.
    CefCookieManager::GetGlobalManager(nullptr)->SetSupportedSchemes({"before"}, nullptr);
    // Switched off after the marker is set and just for the one call. The setting outlives this
    // test, so it is turned on again before the check, whatever the check's result.
    orvcef::SetGlobalCookieManagerAvailable(false);
    app->OnContextInitialized();
    orvcef::SetGlobalCookieManagerAvailable(true);
    EXPECT_EQ(Strings(orvcef::CookieableSchemes()), (std::vector<std::string>{"before"}));
}

TEST(ClientAppTest, HandlerGettersReturnTheAppAsNewReferences) {
    bool destroyed = false;
    CefRefPtr<zarn_cef::ClientApp> app = new ObservedApp(&destroyed);
    EXPECT_TRUE(app->HasOneRef());
    {
        // The inner scope holds the two handler references, so that leaving it brings the count
        // back to one. The casts select the base interface, whose address within the app may
        // differ from the app's own.
        CefRefPtr<CefBrowserProcessHandler> browser_handler = app->GetBrowserProcessHandler();
        EXPECT_EQ(static_cast<CefBrowserProcessHandler *>(app.get()), browser_handler.get());
        EXPECT_FALSE(app->HasOneRef());
        CefRefPtr<CefRenderProcessHandler> render_handler = app->GetRenderProcessHandler();
        EXPECT_EQ(static_cast<CefRenderProcessHandler *>(app.get()), render_handler.get());
    }
    EXPECT_TRUE(app->HasOneRef());
    EXPECT_EQ(app->GetResourceBundleHandler().get(), nullptr);
    EXPECT_EQ(app->GetPrintHandler().get(), nullptr);
    EXPECT_EQ(app->GetLoadHandler().get(), nullptr);
    app = nullptr;
    EXPECT_TRUE(destroyed);
}

TEST(ClientAppTest, OnlyTheLastReleaseDestroysAndReportsTrue) {
    bool destroyed = false;
    // A raw pointer is used so that the count is moved by hand: two AddRef calls give 2, the first
    // Release leaves 1 and returns false, the second reaches 0 and returns true.
    zarn_cef::ClientApp *app = new ObservedApp(&destroyed);
    app->AddRef();
    app->AddRef();
    EXPECT_FALSE(app->Release());
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(app->HasOneRef());
    // Through another interface the count is the same one.
    CefRenderProcessHandler *as_handler = app;
    // This deletes the object, so neither app nor as_handler may be used from here on; the check
    // below reads the local bool instead.
    EXPECT_TRUE(as_handler->Release());
    EXPECT_TRUE(destroyed);
}

}  // namespace

namespace {

// A browser that only counts frame look-ups: a page-function request reaches
// the bridge exactly when the renderer looks up the frame it names.
class FrameLookupCountingBrowser : public CefBrowser {
public:
    // Counts both GetMainFrame and GetFrame by identifier, so it does not matter which of the two
    // a request uses. Look-ups by name and of the focused frame are not counted.
    int lookups = 0;

    int GetIdentifier() override { return 1; }
    bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
    bool IsPopup() override { return false; }
    bool HasDocument() override { return true; }
    bool IsLoading() override { return false; }
    // No frame is ever handed out, so a request can get as far as the look-up but has no page to
    // run in.
    CefRefPtr<CefFrame> GetMainFrame() override {
        ++lookups;
        return nullptr;
    }
    CefRefPtr<CefFrame> GetFocusedFrame() override { return nullptr; }
    CefRefPtr<CefFrame> GetFrame(int64) override {
        ++lookups;
        return nullptr;
    }
    CefRefPtr<CefFrame> GetFrame(const CefString &) override { return nullptr; }
    size_t GetFrameCount() override { return 0; }
    void GetFrameIdentifiers(std::vector<int64> &) override {}
    void GetFrameNames(std::vector<CefString> &) override {}
    bool SendProcessMessage(CefProcessId, CefRefPtr<CefProcessMessage>) override { return false; }

private:
    IMPLEMENT_REFCOUNTING(FrameLookupCountingBrowser);
};

}  // namespace

TEST(ClientAppTest, BridgeMessagesAreTakenFromTheBrowserProcessOnly) {
    CefRefPtr<zarn_cef::ClientApp> app = new zarn_cef::ClientApp();
    CefRefPtr<FrameLookupCountingBrowser> browser = new FrameLookupCountingBrowser();
    // Comes before the messages because CEF announces a browser to the renderer's handler before
    // messages for it arrive.
    app->OnBrowserCreated(browser.get());

    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("CallJsFunction");
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    // The arguments are the function's name, its argument as JSON text, the id that goes back with
    // the result, and the frame, here -1. In the in-process test the same layout with id 9 is
    // answered by ExecuteCppCallback carrying 9.
    args->SetString(0, "onTick");
    args->SetString(1, "{}");
    args->SetInt(2, 1);
    args->SetInt(3, -1);

    EXPECT_FALSE(app->OnProcessMessageReceived(browser.get(), PID_RENDERER, message));
    EXPECT_EQ(browser->lookups, 0);
    // The same message from the browser process also returns false, so the return value cannot
    // tell the two cases apart. The look-up count does: it stays 0 for the renderer's message and
    // becomes 1 here.
    EXPECT_FALSE(app->OnProcessMessageReceived(browser.get(), PID_BROWSER, message));
    EXPECT_EQ(browser->lookups, 1);
}

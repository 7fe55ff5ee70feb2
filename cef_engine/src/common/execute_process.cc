// CefExecuteProcess: what a secondary process does, decided by "--type"; and
// InProcessRenderer, a renderer's start-up in the calling thread.
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "include/cef_app.h"
#include "orvcef/in_process_renderer.h"
#include "src/common/command_line.h"
#include "src/common/engine_channel.h"
#include "src/renderer/runtime.h"

namespace orvcef {
namespace {

// Records the schemes an application registers.
class SchemeRegistrarImpl : public CefSchemeRegistrar {
public:
    // Accepts whatever name it is given, repeats included, and ignores the three flags. Names stay
    // in call order, which is the order the trace event shows.
    bool AddCustomScheme(const CefString &scheme_name, bool, bool, bool) override {
        schemes.push_back(scheme_name.ToString());
        return true;
    }
    std::vector<std::string> schemes;

private:
    IMPLEMENT_REFCOUNTING(SchemeRegistrarImpl);
};

// Copies the arguments into a JSON array, so the result is a snapshot that later edits to the
// command line do not change. RunStartupHooks relies on that to report the arguments before and
// after the application's hook.
nlohmann::json Argv(CefRefPtr<CefCommandLine> command_line) {
    std::vector<CefString> argv;
    command_line->GetArgv(argv);
    nlohmann::json out = nlohmann::json::array();
    for (const CefString &arg : argv)
        out.push_back(arg.ToString());
    return out;
}

// The inherited channel descriptor named by the switch, or -1.
int ChannelDescriptor(CefRefPtr<CefCommandLine> command_line) {
    std::string text = command_line->GetSwitchValue(orvwire::kChannelSwitch).ToString();
    if (text.empty())
        return -1;
    char *end = nullptr;
    long fd = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a number, so "12x" fails because the parse stops at "x". Descriptors
    // 0 to 2 are the standard streams. The range test comes before fcntl so that the cast to int
    // keeps the value, and F_GETFD then fails for a descriptor that is not open.
    if (*end != '\0' || fd < 3 || fd > 65535 || ::fcntl(static_cast<int>(fd), F_GETFD) < 0)
        return -1;
    // Keep it away from any process this one might start.
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
}

// The application's start-up hooks, which every sub-process runs; the
// command line is read-only afterwards.
void RunStartupHooks(CefRefPtr<CefApp> application, const std::string &type,
                     CefRefPtr<CommandLineImpl> command_line, Tracer *tracer) {
    if (application) {
        // Must be taken before the hook runs, since the hook may edit this same command line.
        nlohmann::json before = Argv(command_line.get());
        application->OnBeforeCommandLineProcessing(type, command_line.get());
        tracer->Trace("OnBeforeCommandLineProcessing", {{"process_type", type},
                                                        {"argv_before", before},
                                                        {"argv_after", Argv(command_line.get())}});
        CefRefPtr<SchemeRegistrarImpl> registrar = new SchemeRegistrarImpl();
        application->OnRegisterCustomSchemes(registrar.get());
        tracer->Trace("OnRegisterCustomSchemes", {{"custom_schemes", registrar->schemes},
                                                  {"released", registrar->HasOneRef()}});
    }
    // Runs without an application too, and has to follow the hook, which needs a writable command
    // line.
    command_line->SetReadOnly(true);
}

// The result is null without an application or when the application supplies no handler. The trace
// event is sent in each case and tells the two outcomes apart by its flag.
CefRefPtr<CefRenderProcessHandler> RenderProcessHandler(CefRefPtr<CefApp> application,
                                                        Tracer *tracer) {
    CefRefPtr<CefRenderProcessHandler> handler;
    if (application)
        handler = application->GetRenderProcessHandler();
    tracer->Trace("GetRenderProcessHandler", {{"handler", handler.get() != nullptr}});
    return handler;
}

}  // namespace

// Follows the same steps as CefExecuteProcess for a renderer, but with a made-up command line, a
// callback in place of a descriptor, and tracing off. The runtime is started here and driven by
// Handle rather than by Run.
InProcessRenderer::InProcessRenderer(CefRefPtr<CefApp> application, Deliver deliver,
                                     bool browser_first)
    : channel_(std::make_unique<EngineChannel>(std::move(deliver))),
      tracer_(std::make_unique<Tracer>(channel_.get(), false)) {
    CefRefPtr<CommandLineImpl> command_line = new CommandLineImpl();
    const char *argv[] = {"orvbrowser", "--type=renderer"};
    command_line->InitFromArgv(2, argv);
    // Has to happen before RunStartupHooks, which makes the command line read-only.
    if (browser_first)
        command_line->AppendSwitch(orvwire::kBrowserFirstSwitch);
    SetGlobalCommandLine(command_line);
    RunStartupHooks(application, "renderer", command_line, tracer_.get());
    // The runtime gets plain pointers to the channel and tracer, which this object owns and must
    // keep alive for as long as the runtime uses them.
    runtime_ = std::make_unique<RendererRuntime>(channel_.get(), tracer_.get(),
                                                 RenderProcessHandler(application, tracer_.get()),
                                                 browser_first);
    runtime_->Start();
}

InProcessRenderer::~InProcessRenderer() {
    // Stopping in the destructor body means the channel and tracer still exist, as members are
    // destroyed after it.
    runtime_->Stop();
}

void InProcessRenderer::Handle(const nlohmann::json &command) {
    runtime_->Handle(command);
}

}  // namespace orvcef

// Returns -1 for the browser process, 0 for a sub-process type with no work, 1 for a renderer
// without a usable channel, and otherwise the result of the renderer's loop.
int CefExecuteProcess(const CefMainArgs &args, CefRefPtr<CefApp> application,
                      void * /*windows_sandbox_info*/) {
    using namespace orvcef;
    CefRefPtr<CommandLineImpl> command_line = new CommandLineImpl();
    command_line->InitFromArgv(args.argc, args.argv);
    SetGlobalCommandLine(command_line);
    std::string type = command_line->GetSwitchValue("type").ToString();
    if (type.empty())
        return -1;  // the browser process: the application starts the engine itself

    std::unique_ptr<EngineChannel> channel;
    int fd = ChannelDescriptor(command_line.get());
    if (fd >= 0)
        channel = std::make_unique<EngineChannel>(fd);
    // The channel may be null here; the tracer then counts as disabled whatever the switch says.
    Tracer tracer(channel.get(), command_line->HasSwitch(orvwire::kTraceSwitch));

    RunStartupHooks(application, type, command_line, &tracer);
    if (type != "renderer")
        return 0;  // no other kind of sub-process has work in this engine

    if (!channel) {
        std::fprintf(stderr, "orvcef: a renderer needs the --%s switch from its host\n",
                     orvwire::kChannelSwitch);
        return 1;
    }
    // Declared after the channel and tracer, so it is destroyed before the objects it points to.
    RendererRuntime runtime(channel.get(), &tracer, RenderProcessHandler(application, &tracer),
                            command_line->HasSwitch(orvwire::kBrowserFirstSwitch));
    return runtime.Run();
}

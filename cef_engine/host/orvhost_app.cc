/*
 * Parses the command line into renderer options and a script source, starts the renderer, hands
 * the script to a HostScript and reports the outcome. The peer and the console handler are
 * attached before Start, because events are already read while Start waits for the renderer to get
 * ready. After the script the renderer is pinged and told to quit, and only then are the trace and
 * the collected errors printed, so that late arrivals are included.
 */
#include "host/orvhost_app.h"

#include <unistd.h>

#include <fstream>
#include <string>

#include "host/host_script.h"
#include "host/renderer_process.h"
#include "host/terminal_peer.h"

namespace orvhost {
namespace {

const char kUsage[] =
    "usage: orvhost [--browser PATH] [--library-dir DIR] [--trace] [--browser-first] SCRIPT|-\n"
    "Starts orvbrowser as a renderer, runs the host commands of SCRIPT (- for standard\n"
    "input) against it, answers its native calls and prints the message exchange.\n"
    "--browser-first: the renderer gets OnBrowserCreated before OnWebKitInitialized.\n";

// orvbrowser as configured at build time, else beside this program.
std::string DefaultBrowser() {
#ifdef ORVHOST_DEFAULT_BROWSER
    if (::access(ORVHOST_DEFAULT_BROWSER, X_OK) == 0)
        return ORVHOST_DEFAULT_BROWSER;
#endif
    // readlink adds no terminating zero, so the string is built from the returned length. With the
    // program at /opt/a/orvhost the result is /opt/a/orvbrowser.
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    // The bare name is looked up in the current directory only, since Start uses execve, which
    // does not search PATH.
    if (n <= 0)
        return "orvbrowser";
    std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + "orvbrowser";
}

}  // namespace

int RunOrvhost(int argc, char **argv, std::istream &in, std::ostream &out, std::ostream &err) {
    RendererProcess::Options options;
    options.executable = DefaultBrowser();
    std::string script_path;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option that lacks its value because it stands last fails this test and ends in the
        // usage branch.
        if ((arg == "--browser" || arg == "--library-dir") && i + 1 < argc) {
            (arg == "--browser" ? options.executable : options.library_dir) = argv[++i];
        } else if (arg == "--trace") {
            options.trace_callbacks = true;
        } else if (arg == "--browser-first") {
            options.browser_first = true;
        } else if (arg == "--help" || arg == "-h") {
            out << kUsage;
            // Only one script is accepted; a second path falls through to the usage text.
            return 0;
        } else if (script_path.empty() && (arg == "-" || arg[0] != '-')) {
            script_path = arg;
        } else {
            err << kUsage;
            return 2;
        }
    }
    if (script_path.empty()) {
        err << kUsage;
        return 2;
    }
    // Declared outside the block below because script may point to it until the run has ended.
    std::ifstream file;
    std::istream *script = &in;
    std::string base_dir = ".";
    if (script_path != "-") {
        file.open(script_path);
        if (!file) {
            err << "orvhost: cannot read " << script_path << "\n";
            return 2;
        }
        script = &file;
        size_t slash = script_path.rfind('/');
        if (slash != std::string::npos)
            base_dir = script_path.substr(0, slash);
    }

    RendererProcess renderer;
    TerminalPeer peer(&renderer, &out);
    renderer.SetConsoleHandler([&out](const ConsoleLine &line) {
        out << "[" << line.browser << ":" << line.frame << "] console." << line.level << ": "
            << line.text << "\n";
    });
    if (!renderer.Start(options)) {
        err << "orvhost: cannot start " << options.executable << ": " << renderer.error() << "\n";
        return 1;
    }
    out << "renderer " << options.executable << " started (pid " << renderer.pid() << ")\n";
    HostScript runner(&renderer, &peer, &out);
    std::string error;
    bool ok = runner.Run(*script, base_dir, &error);
    // False once an exit status has been collected, so a renderer already seen to end gets no
    // second quit.
    if (renderer.running()) {
        renderer.Ping();  // collect what is still on its way
        if (auto status = renderer.Quit(0))
            out << "renderer exited with " << *status << "\n";
    }
    if (options.trace_callbacks) {
        for (const std::string &call : renderer.TraceCalls())
            out << "trace: " << call << "\n";
    }
    for (const std::string &problem : renderer.renderer_errors())
        out << "renderer reported: " << problem << "\n";
    // Reported after the shutdown, so a failed script still yields its trace and the renderer's
    // errors.
    if (!ok) {
        err << "orvhost: " << error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace orvhost

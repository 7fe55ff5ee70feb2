// Raw ping-pong between a host and its renderer over the engine's channel:
//  - engine ping: a command the renderer's loop answers itself (orvbrowser);
//  - process message echo: host message -> OnProcessMessageReceived ->
//    SendProcessMessage -> host (a renderer that echoes).
// Prints round trips per second and messages per second (two per round trip).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "host/renderer_process.h"

using Clock = std::chrono::steady_clock;
using orvhost::RendererProcess;

namespace {

// Runs |round_trip| for about |seconds| after a warm-up; returns round trips per second.
double Measure(const std::function<bool()> &round_trip, double seconds) {
    for (int i = 0; i < 500; ++i) {
        if (!round_trip())
            return -1;
    }
    long count = 0;
    auto start = Clock::now();
    auto end = start + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        for (int i = 0; i < 100; ++i) {
            if (!round_trip())
                return -1;
        }
        count += 100;
    }
    return count / std::chrono::duration<double>(Clock::now() - start).count();
}

bool Start(RendererProcess &renderer, const std::string &executable) {
    RendererProcess::Options options;
    options.executable = executable;
    if (!renderer.Start(options) || !renderer.CreateBrowser(1, 1)) {
        std::fprintf(stderr, "cannot start %s: %s\n", executable.c_str(), renderer.error().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    RendererProcess browser;
    if (!Start(browser, ORVBROWSER_PATH))
        return 1;
    double ping = Measure([&] { return browser.Ping(); }, seconds);

    RendererProcess echo;
    if (!Start(echo, ECHO_RENDERER_PATH))
        return 1;
    const std::vector<orvhost::Value> args = {"CallCppFunction", "{\"code\":\"600000\"}", 42};
    size_t expected = 0;
    double message = Measure(
        [&] {
            echo.SendProcessMessage(1, "ExecuteJsCallback", args);
            return echo.WaitForMessages(++expected, std::chrono::seconds(5));
        },
        seconds);
    if (ping < 0 || message < 0) {
        std::fprintf(stderr, "a round trip failed\n");
        return 1;
    }
    std::printf("engine ping (orvbrowser):      %9.0f round trips/s  %9.0f messages/s\n", ping,
                2 * ping);
    std::printf("process message echo:          %9.0f round trips/s  %9.0f messages/s\n", message,
                2 * message);
    return 0;
}

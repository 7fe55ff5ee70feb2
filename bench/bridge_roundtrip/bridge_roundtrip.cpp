// Round trips per second of the page-to-native bridge through a real
// orvbrowser renderer: page TaviCefWebInstance.call -> "CallCppFunction" ->
// host answers "ExecuteJsCallback" -> page callback, whose next call starts
// the next round trip. Beside it, in the same run, the engine's raw rates:
//  - engine ping: a command the renderer's loop answers itself;
//  - process message echo: host message -> OnProcessMessageReceived ->
//    SendProcessMessage -> host, two messages per round trip like the bridge.
// Each figure is the median of several rounds, interleaved so that a busy
// machine slows all of them alike.
//
//   bridge_roundtrip [seconds per round, default 1] [rounds, default 5]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "host/renderer_process.h"
#include "host/terminal_peer.h"

using Clock = std::chrono::steady_clock;
using orvhost::RendererProcess;

namespace {

// The page runs |count| calls back to back, each started by the previous callback.
const char kPage[] = R"(
  var left = 0, answered = 0, bad = 0;
  function next(ok, result) {
    if (ok && result.n === left) ++answered; else ++bad;
    if (--left > 0)
      TaviCefWebInstance.call('echo', {code: '600000', n: left}, next);
  }
  function run(count) {
    left = count;
    TaviCefWebInstance.call('echo', {code: '600000', n: left}, next);
  }
)";

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Round trips per second of |batch| (which does |n| round trips) over about |seconds|.
double Measure(const std::function<bool(int n)> &batch, double seconds) {
    const int n = 200;
    long count = 0;
    auto start = Clock::now();
    while (Seconds(start) < seconds) {
        if (!batch(n))
            return -1;
        count += n;
    }
    return count / Seconds(start);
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

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (seconds <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: bridge_roundtrip [seconds per round] [rounds]\n");
        return 2;
    }

    RendererProcess browser;
    if (!Start(browser, ORVBROWSER_PATH) || !browser.LoadScript(1, 1, kPage))
        return 1;
    orvhost::TerminalPeer peer(&browser);  // answers every call ("echo" returns its argument)
    auto bridge = [&](int n) {
        size_t expected = browser.messages().size() + static_cast<size_t>(n);
        orvhost::EvalResult r = browser.Eval(1, 1, "run(" + std::to_string(n) + ")");
        // The last answer is handled once the ping comes back.
        return r.ok && !r.threw && browser.WaitForMessages(expected, std::chrono::seconds(10)) &&
               browser.Ping();
    };
    auto ping = [&](int n) {
        for (int i = 0; i < n; ++i) {
            if (!browser.Ping())
                return false;
        }
        return true;
    };

    RendererProcess echo;
    if (!Start(echo, ECHO_RENDERER_PATH))
        return 1;
    const std::vector<orvhost::Value> args = {0, true, "{\"code\":\"600000\",\"n\":1}"};
    auto message = [&](int n) {
        for (int i = 0; i < n; ++i) {
            size_t expected = echo.messages().size() + 1;
            echo.SendProcessMessage(1, "ExecuteJsCallback", args);
            if (!echo.WaitForMessages(expected, std::chrono::seconds(5)))
                return false;
        }
        return true;
    };

    // Warm up the page code, the processes and the caches.
    if (!bridge(2000) || !ping(500) || !message(500)) {
        std::fprintf(stderr, "a round trip failed\n");
        return 1;
    }
    std::vector<double> bridge_rates, ping_rates, message_rates;
    for (int round = 0; round < rounds; ++round) {
        bridge_rates.push_back(Measure(bridge, seconds));
        ping_rates.push_back(Measure(ping, seconds));
        message_rates.push_back(Measure(message, seconds));
    }
    if (std::min({Median(bridge_rates), Median(ping_rates), Median(message_rates)}) < 0) {
        std::fprintf(stderr, "a round trip failed\n");
        return 1;
    }
    std::string bad = browser.Eval(1, 1, "bad").value;
    if (bad != "0") {
        std::fprintf(stderr, "%s callbacks got a wrong answer\n", bad.c_str());
        return 1;
    }

    double b = Median(bridge_rates), p = Median(ping_rates), m = Median(message_rates);
    std::printf("median of %d rounds of %.1f s each\n", rounds, seconds);
    std::printf("engine ping (orvbrowser):    %9.0f round trips/s\n", p);
    std::printf("process message echo:        %9.0f round trips/s\n", m);
    std::printf(
        "bridge call -> callback:     %9.0f round trips/s  (%.0f%% of echo, %.0f%% of ping)\n", b,
        100 * b / m, 100 * b / p);
    std::printf("page calls answered: %s\n", browser.Eval(1, 1, "answered").value.c_str());
    return 0;
}

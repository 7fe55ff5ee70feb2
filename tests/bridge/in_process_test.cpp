// orvbrowser's application on a renderer served in this thread
// (orvcef/in_process_renderer.h), as the bridge fuzzer drives it: commands
// and events are those of a renderer process on its channel. One test: V8
// starts once in a process.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "browser_subprocess/client_app.h"
#include "orvcef/in_process_renderer.h"

namespace {

using nlohmann::json;

TEST(InProcessRendererTest, ServesTheBridgeAsARendererProcessDoes) {
    std::vector<json> events;
    CefRefPtr<zarn_cef::ClientApp> app = new zarn_cef::ClientApp();
    orvcef::InProcessRenderer renderer(app.get(),
                                       [&](const json &event) { events.push_back(event); });
    auto handle = [&](const json &command) {
        events.clear();
        renderer.Handle(command);
        return events;
    };
    auto string = [](const char *v) { return json{{"t", "string"}, {"v", v}}; };
    auto integer = [](int v) { return json{{"t", "int"}, {"v", v}}; };

    EXPECT_EQ(
        handle({{"op", "create_browser"}, {"req", 1}, {"browser", 1}, {"frame", 100}}),
        (std::vector<json>{{{"ev", "done"}, {"op", "create_browser"}, {"req", 1}, {"ok", true}}}));

    // The page's calls go out as they are made, before the command's reply.
    const char *page = R"(
      TaviCefWebInstance.register('f', function (arg) { return {seen: arg}; });
      TaviCefWebInstance.call('n', {x: 1}, function (ok, r) {
        console.log('answer', ok, JSON.stringify(r));
      });
      TaviCefWebInstance.call('n', function () {});
    )";
    EXPECT_EQ(
        handle({{"op", "load"}, {"req", 2}, {"browser", 1}, {"frame", 100}, {"script", page}}),
        (std::vector<json>{
            {{"ev", "message"},
             {"browser", 1},
             {"name", "CallCppFunction"},
             {"args", {string("n"), string("{\"x\":1}"), integer(0)}}},
            {{"ev", "message"},
             {"browser", 1},
             {"name", "CallCppFunction"},
             {"args", {string("n"), string("{}"), integer(1)}}},
            {{"ev", "done"}, {"op", "load"}, {"req", 2}, {"ok", true}},
        }));

    // Process messages have no reply; what they cause arrives at once.
    EXPECT_EQ(handle({{"op", "message"},
                      {"browser", 1},
                      {"name", "ExecuteJsCallback"},
                      {"args", {integer(0), {{"t", "bool"}, {"v", true}}, string("[7]")}}}),
              (std::vector<json>{{{"ev", "console"},
                                  {"level", "log"},
                                  {"text", "answer true [7]"},
                                  {"frame", 100},
                                  {"browser", 1}}}));
    EXPECT_EQ(handle({{"op", "message"},
                      {"browser", 1},
                      {"name", "CallJsFunction"},
                      {"args", {string("f"), string("5"), integer(9), integer(-1)}}}),
              (std::vector<json>{{{"ev", "message"},
                                  {"browser", 1},
                                  {"name", "ExecuteCppCallback"},
                                  {"args", {string("{\"seen\":5}"), integer(9)}}}}));
    EXPECT_EQ(handle({{"op", "message"},
                      {"browser", 1},
                      {"name", "ExecuteJsCallback"},
                      {"args", {integer(0), {{"t", "bool"}, {"v", true}}, string("1")}}}),
              std::vector<json>());

    // A command the renderer refuses is answered as on the channel.
    EXPECT_EQ(handle({{"op", "load"}, {"req", 3}, {"browser", 7}, {"frame", 100}, {"script", ""}}),
              (std::vector<json>{{{"ev", "done"},
                                  {"op", "load"},
                                  {"req", 3},
                                  {"ok", false},
                                  {"error", "no browser 7"}}}));
}

}  // namespace

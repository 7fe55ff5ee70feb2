// A renderer served in the calling thread instead of in a process of its own:
// what this engine offers beyond the browser-engine interface for fuzzing the
// render side, where a process and a channel per input would cost far more
// than the work under test.
//
// The renderer starts as CefExecuteProcess starts one for "--type=renderer"
// (the global command line, the application's start-up hooks, its render
// process handler, the script runtime), then handles the host's commands one
// call at a time with the same code that serves them from the host channel
// (wire/channel.h): the commands and events are the channel's JSON objects;
// only their transport differs. Events reach |deliver| before Handle returns.
//
// One per process, on one thread: V8 starts once in a process.
#ifndef ORVCEF_IN_PROCESS_RENDERER_H_
#define ORVCEF_IN_PROCESS_RENDERER_H_

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "include/cef_app.h"

namespace orvcef {

class EngineChannel;
class RendererRuntime;
class Tracer;

class InProcessRenderer {
public:
    using Deliver = std::function<void(const nlohmann::json &event)>;

    // |browser_first| as the switch --engine-browser-first.
    InProcessRenderer(CefRefPtr<CefApp> application, Deliver deliver, bool browser_first = false);
    // Stops the script runtime, as a renderer does when its host goes.
    ~InProcessRenderer();
    InProcessRenderer(const InProcessRenderer &) = delete;
    InProcessRenderer &operator=(const InProcessRenderer &) = delete;

    // Handles one host command.
    void Handle(const nlohmann::json &command);

private:
    std::unique_ptr<EngineChannel> channel_;
    std::unique_ptr<Tracer> tracer_;
    std::unique_ptr<RendererRuntime> runtime_;
};

}  // namespace orvcef

#endif  // ORVCEF_IN_PROCESS_RENDERER_H_

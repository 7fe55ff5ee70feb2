// CefDoMessageLoopWork: this engine does its work in the renderer's own loop,
// so an iteration here has nothing to run; it is counted for hosts and tests.
#include <atomic>

#include "include/cef_app.h"
#include "orvcef/engine_extras.h"

namespace orvcef {
namespace {
std::atomic<int> g_work_count{0};
}  // namespace

int MessageLoopWorkCount() {
    return g_work_count.load();
}

}  // namespace orvcef

void CefDoMessageLoopWork() {
    orvcef::g_work_count.fetch_add(1);
}

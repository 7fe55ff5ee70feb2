/*
 * Makes the single manager on first use and records that in an atomic flag, so InstanceCreated can
 * answer without creating it.
 */
#include "browser_subprocess/cef_manager.h"

#include <atomic>

namespace zarn_cef {
namespace {
std::atomic<bool> instance_created{false};
}  // namespace

CefManager::CefManager() : frame_scheduling_enabled(true) {
    instance_created = true;
}

CefManager *CefManager::GetInstance() {
    static CefManager instance;
    return &instance;
}

bool CefManager::InstanceCreated() {
    return instance_created;
}

}  // namespace zarn_cef

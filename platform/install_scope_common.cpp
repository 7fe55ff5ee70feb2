#include "platform/install_scope.h"

#include <atomic>

namespace platform {
namespace {

// Set once by the main thread before any worker starts; read everywhere.
std::atomic<InstallScope> scope{InstallScope::CurrentUser};

}  // namespace

InstallScope installScope() {
    return scope.load();
}

void setInstallScope(InstallScope value) {
    scope.store(value);
}

}  // namespace platform

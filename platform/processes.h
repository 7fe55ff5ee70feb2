#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using ProcessId = std::uint32_t;

struct RunningProcess {
    ProcessId id = 0;
    // File name of the process's executable, without folder, in UTF-8.
    std::string executableName;
};

// Every process of the system, as far as this user can see them. Empty when
// the list holds no entry; no value when the list cannot be taken at all.
std::optional<std::vector<RunningProcess>> runningProcesses();

// Ends the process at once (Windows: exit code 0; Linux: SIGKILL) without
// waiting for it to go. False when it cannot be opened or ended.
bool terminateProcess(ProcessId id);

}  // namespace platform

#pragma once

#include <chrono>
#include <cstddef>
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
    // Full path of the process's executable, in UTF-8, as the system reports
    // it (Windows: QueryFullProcessImageNameW; Linux: the target of
    // /proc/<pid>/exe, links resolved). Empty when it cannot be read, e.g.
    // for another user's process.
    std::string executablePath;
    // When the process started, in the system's own unit (Linux: clock ticks
    // since boot; Windows: a FILETIME). Ids are reused, so only id and start
    // time together name one process. 0 when it cannot be read.
    std::uint64_t startTime = 0;
};

// Every process of the system, as far as this user can see them. Empty when
// the list holds no entry; no value when the list cannot be taken at all.
std::optional<std::vector<RunningProcess>> runningProcesses();

// The processes whose executable lies inside one of `folders` (at any depth),
// the calling process excepted, whatever their names. Windows compares paths
// as the file system does, without regard to case and with either separator;
// Linux compares them byte for byte once the folders' links are resolved, as
// /proc/<pid>/exe shows an executable. A program whose file was replaced or
// removed while it runs still counts. No value when the list cannot be taken.
std::optional<std::vector<RunningProcess>> processesRunningFrom(
    const std::vector<std::wstring> &folders);

// How long a process asked to end may take before it is ended by force.
inline constexpr std::chrono::milliseconds kEndProcessGrace{3000};

// Ends each listed process that is still the program it was listed as: its
// executable name and start time are read again just before it is ended, so
// an id that now belongs to another process (or a process that has since
// started another program) is left alone, as is one whose start time was not
// known. Linux asks with SIGTERM, waits up to `grace` for the processes to
// go, then sends SIGKILL to those left; Windows terminates them with exit
// code 0 and waits up to `grace` for them to go. Returns how many it ended
// and, when `ended` is given, fills it with them.
std::size_t endProcesses(const std::vector<RunningProcess> &processes,
                         std::chrono::milliseconds grace = kEndProcessGrace,
                         std::vector<RunningProcess> *ended = nullptr);

// Ends the process with this id at once (Windows: exit code 0; Linux:
// SIGKILL) without waiting for it to go and without checking which program
// it runs. False when it cannot be opened or ended.
bool terminateProcess(ProcessId id);

}  // namespace platform

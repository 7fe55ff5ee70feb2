#include "platform/processes.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace platform {
namespace {

std::string baseName(const std::string &path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isProcessFolder(const char *name) {
    if (*name == '\0') {
        return false;
    }
    for (; *name; ++name) {
        if (!std::isdigit(static_cast<unsigned char>(*name))) {
            return false;
        }
    }
    return true;
}

// The executable behind /proc/<pid>/exe. Its name is never truncated, unlike
// /proc/<pid>/comm (15 characters). The kernel marks a program whose file was
// removed or replaced while running with " (deleted)"; it is still that program.
std::string nameFromExeLink(const std::string &folder) {
    std::string target(4096, '\0');
    const ssize_t length = readlink((folder + "/exe").c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) {
        return {};
    }
    target.resize(static_cast<size_t>(length));
    const std::string deleted = " (deleted)";
    if (target.size() > deleted.size() &&
        target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0) {
        target.resize(target.size() - deleted.size());
    }
    return baseName(target);
}

// Fallback for processes of other users, whose exe link cannot be read: the
// program path the process was started with (the first argument).
std::string nameFromCommandLine(const std::string &folder) {
    std::ifstream in(folder + "/cmdline", std::ios::binary);
    std::string firstArgument;
    std::getline(in, firstArgument, '\0');
    return baseName(firstArgument);
}

}  // namespace

std::optional<std::vector<RunningProcess>> runningProcesses() {
    std::unique_ptr<DIR, int (*)(DIR *)> proc(opendir("/proc"), closedir);
    if (!proc) {
        return std::nullopt;
    }
    std::vector<RunningProcess> processes;
    while (const dirent *entry = readdir(proc.get())) {
        if (!isProcessFolder(entry->d_name)) {
            continue;
        }
        const std::string folder = std::string("/proc/") + entry->d_name;
        std::string name = nameFromExeLink(folder);
        if (name.empty()) {
            name = nameFromCommandLine(folder);
        }
        // Kernel threads, zombies and processes gone meanwhile run no
        // executable file: nothing to report.
        if (name.empty()) {
            continue;
        }
        processes.push_back(
            {static_cast<ProcessId>(std::strtoul(entry->d_name, nullptr, 10)), name});
    }
    return processes;
}

bool terminateProcess(ProcessId id) {
    if (id == 0) {
        return false;  // kill(0, ...) would hit our own process group
    }
    return kill(static_cast<pid_t>(id), SIGKILL) == 0;
}

}  // namespace platform

#include "platform/processes.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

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

std::string folderOf(ProcessId id) {
    return "/proc/" + std::to_string(id);
}

// The executable behind /proc/<pid>/exe. Its name is never truncated, unlike
// /proc/<pid>/comm (15 characters). The kernel marks a program whose file was
// removed or replaced while running with " (deleted)"; it is still that program.
std::string pathFromExeLink(const std::string &folder) {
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
    return target;
}

// Fallback for processes of other users, whose exe link cannot be read: the
// program path the process was started with (the first argument).
std::string nameFromCommandLine(const std::string &folder) {
    std::ifstream in(folder + "/cmdline", std::ios::binary);
    std::string firstArgument;
    std::getline(in, firstArgument, '\0');
    return baseName(firstArgument);
}

std::string executableName(const std::string &folder) {
    const std::string path = pathFromExeLink(folder);
    return path.empty() ? nameFromCommandLine(folder) : baseName(path);
}

// A folder as /proc/<pid>/exe would show a file inside it: links resolved,
// no trailing "/". A folder that does not exist is only made absolute and
// clean: no program can run from it. Empty for the root, which holds every
// program, and for an empty path.
std::string resolvedFolder(const std::wstring &folder) {
    const QString given = QString::fromStdWString(folder);
    if (given.isEmpty()) {
        return {};
    }
    const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(given));
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    const QString resolved = canonical.isEmpty() ? clean : canonical;
    if (resolved == QLatin1String("/")) {
        return {};
    }
    return QFile::encodeName(resolved).toStdString();
}

bool liesInside(const std::string &path, const std::string &folder) {
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// Field 22 of /proc/<pid>/stat. The second field (the command name in
// parentheses) may itself hold spaces and parentheses, so fields are counted
// from the last ')'.
std::uint64_t startTime(const std::string &folder) {
    std::ifstream in(folder + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int number = 3; number <= 22 && (fields >> field); ++number) {
        if (number == 22) {
            return std::strtoull(field.c_str(), nullptr, 10);
        }
    }
    return 0;
}

bool isStillSame(const RunningProcess &process) {
    const std::string folder = folderOf(process.id);
    return process.startTime != 0 && startTime(folder) == process.startTime &&
           executableName(folder) == process.executableName;
}

// A process file descriptor pins one process: signals sent through it can
// never reach a later process that was given the same id.
int openProcess(ProcessId id) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(id), 0));
#else
    (void)id;
    errno = ENOSYS;
    return -1;
#endif
}

bool signalProcess(int processFd, int signal) {
#ifdef SYS_pidfd_send_signal
    return syscall(SYS_pidfd_send_signal, processFd, signal, nullptr, 0) == 0;
#else
    (void)processFd;
    (void)signal;
    return false;
#endif
}

// One process being ended. Without process descriptors (kernels before 5.3)
// the id is signalled after the identity has been checked again.
struct Ending {
    RunningProcess process;
    int fd = -1;

    bool gone() const {
        if (fd >= 0) {
            pollfd poller{fd, POLLIN, 0};
            return poll(&poller, 1, 0) == 1;
        }
        return !isStillSame(process);
    }
    bool send(int signal) const {
        if (fd >= 0) {
            return signalProcess(fd, signal);
        }
        return isStillSame(process) && kill(static_cast<pid_t>(process.id), signal) == 0;
    }
};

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
        const std::string path = pathFromExeLink(folder);
        const std::string name = path.empty() ? nameFromCommandLine(folder) : baseName(path);
        // Kernel threads, zombies and processes gone meanwhile run no
        // executable file: nothing to report.
        if (name.empty()) {
            continue;
        }
        RunningProcess process;
        process.id = static_cast<ProcessId>(std::strtoul(entry->d_name, nullptr, 10));
        process.executableName = name;
        process.executablePath = path;
        process.startTime = startTime(folder);
        processes.push_back(process);
    }
    return processes;
}

std::optional<std::vector<RunningProcess>> processesRunningFrom(
    const std::vector<std::wstring> &folders) {
    std::vector<std::string> resolved;
    for (const std::wstring &folder : folders) {
        const std::string path = resolvedFolder(folder);
        if (!path.empty()) {
            resolved.push_back(path);
        }
    }
    auto processes = runningProcesses();
    if (!processes) {
        return std::nullopt;
    }
    const ProcessId self = static_cast<ProcessId>(getpid());
    std::vector<RunningProcess> inside;
    for (const RunningProcess &process : *processes) {
        if (process.id == self) {
            continue;
        }
        for (const std::string &folder : resolved) {
            if (liesInside(process.executablePath, folder)) {
                inside.push_back(process);
                break;
            }
        }
    }
    return inside;
}

std::size_t endProcesses(const std::vector<RunningProcess> &processes,
                         std::chrono::milliseconds grace, std::vector<RunningProcess> *ended) {
    std::vector<Ending> endings;
    for (const RunningProcess &process : processes) {
        if (process.id == 0 || process.startTime == 0) {
            continue;
        }
        Ending ending{process, openProcess(process.id)};
        if (ending.fd < 0 && errno != ENOSYS) {
            continue;  // gone already, or not ours to see
        }
        // Checked after the descriptor is open: a match now means the
        // descriptor holds the listed process and no other.
        if (!isStillSame(process)) {
            if (ending.fd >= 0) {
                close(ending.fd);
            }
            continue;
        }
        // One that cannot be signalled (another user's) is not waited for.
        if (!ending.send(SIGTERM)) {
            if (ending.fd >= 0) {
                close(ending.fd);
            }
            continue;
        }
        endings.push_back(ending);
    }

    const auto deadline = std::chrono::steady_clock::now() + grace;
    for (const Ending &ending : endings) {
        while (!ending.gone() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    for (const Ending &ending : endings) {
        if (!ending.gone()) {
            ending.send(SIGKILL);
        }
        if (ending.fd >= 0) {
            close(ending.fd);
        }
        if (ended) {
            ended->push_back(ending.process);
        }
    }
    return endings.size();
}

bool terminateProcess(ProcessId id) {
    if (id == 0) {
        return false;  // kill(0, ...) would hit our own process group
    }
    return kill(static_cast<pid_t>(id), SIGKILL) == 0;
}

}  // namespace platform

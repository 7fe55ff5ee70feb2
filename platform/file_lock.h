#pragma once

#include <string>

// A lock the kernel holds for this process on a lock file, released by the
// kernel when the process ends however it ends: a killed run never blocks
// the next one, whatever the file holds (an empty file, or the text of an
// older lock naming a process of another host). Linux: flock on the file
// opened for reading, so an account that may not write the file still
// takes the same lock. Windows: the file opened without any sharing (no
// other process can open it while it is held) and deleted when closed.
namespace platform {

class FileLock {
public:
    enum class Result {
        Locked,         // held by this object now
        HeldByAnother,  // another process holds it
        Failed,         // cannot be taken: the folder is missing, no rights, disk full...
    };

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Creates the file at path when missing and takes the lock without
    // waiting. On Failed, *error (when given) holds the system's reason.
    Result tryLock(const std::wstring &path, std::wstring *error = nullptr);
    bool isLocked() const;
    // Removes the file and releases the lock.
    void unlock();

private:
    std::wstring path;
#ifdef _WIN32
    void *handle = nullptr;
#else
    int fd = -1;
#endif
};

}  // namespace platform

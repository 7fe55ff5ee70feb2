#include "platform/account.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::wstring currentAccount() {
    // The registration lives in the home folder: two homes of one user id
    // are two accounts as far as the installer is concerned.
    return std::to_wstring(::geteuid()) + L":" + QDir::homePath().toStdWString();
}

bool writableOnlyByWritersOf(const std::wstring &path, const std::wstring &folder) {
    struct stat entry {};
    struct stat dir {};
    if (::lstat(QFile::encodeName(QString::fromStdWString(path)).constData(), &entry) != 0 ||
        ::lstat(QFile::encodeName(QString::fromStdWString(folder)).constData(), &dir) != 0) {
        return false;
    }
    if (entry.st_uid != 0 && entry.st_uid != ::geteuid() && entry.st_uid != dir.st_uid) {
        return false;
    }
    if ((entry.st_mode & S_IWGRP) != 0 &&
        ((dir.st_mode & S_IWGRP) == 0 || entry.st_gid != dir.st_gid)) {
        return false;
    }
    return (entry.st_mode & S_IWOTH) == 0 || (dir.st_mode & S_IWOTH) != 0;
}

}  // namespace platform

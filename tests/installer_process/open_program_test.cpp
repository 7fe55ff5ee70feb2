// Starting the installed program: detached from the process that starts it.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/shell.h"

namespace {

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a /proc link names, as the kernel gives it ("pipe:[1234]" too).
QString linkTarget(const QString &link) {
    char target[4096];
    const ssize_t length = readlink(QFile::encodeName(link).constData(), target, sizeof target);
    return length > 0 ? QFile::decodeName(QByteArray(target, static_cast<int>(length))) : QString();
}

// A line of /proc/<pid>/status, e.g. "SigIgn".
std::string statusLine(std::uint32_t pid, const std::string &key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key + ":", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return {};
}

TEST(OpenProgram, TheProgramHoldsNothingOfItsStarter) {
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/奥维 Orvexa";
    QDir().mkpath(folder);
    const QString program = folder + "/orvexa.exe";
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho $$ > started.txt\nexec sleep 30\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // What a starter holds: a pipe open across exec, an ignored signal.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    struct stat pipeStat {};
    ASSERT_EQ(fstat(pipeFds[0], &pipeStat), 0);
    const QString pipeName = QStringLiteral("pipe:[%1]").arg(pipeStat.st_ino);
    ASSERT_EQ(linkTarget(QStringLiteral("/proc/self/fd/%1").arg(pipeFds[1])), pipeName);
    signal(SIGUSR2, SIG_IGN);

    std::uint32_t id = 0;
    ASSERT_TRUE(platform::openProgram(program.toStdWString(), &id));
    signal(SIGUSR2, SIG_DFL);
    ASSERT_NE(id, 0u);
    QDeadlineTimer deadline(10000);
    while (readFile(folder + "/started.txt").isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(20);
    }
    EXPECT_EQ(readFile(folder + "/started.txt").trimmed().toUInt(), id);
    // The script has become the program it runs ("exec sleep").
    const QString exe = QStringLiteral("/proc/%1/exe").arg(id);
    while (!QFileInfo(exe).symLinkTarget().endsWith("/sleep") && !deadline.hasExpired()) {
        QThread::msleep(20);
    }

    EXPECT_NE(getsid(static_cast<pid_t>(id)), getsid(0));
    EXPECT_NE(statusLine(id, "PPid"), "\t" + std::to_string(getpid()));
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(id)).symLinkTarget(), folder);
    // The standard streams are the null device, and the starter's pipe is not
    // among the program's files (the program itself may open others).
    for (const char *fd : {"0", "1", "2"}) {
        EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/fd/%2").arg(id).arg(fd)).symLinkTarget(),
                  QString("/dev/null"));
    }
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(id));
    for (const QString &fd :
         fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        EXPECT_NE(linkTarget(fds.filePath(fd)), pipeName) << fd.toStdString();
    }
    const unsigned long long ignored = std::stoull(statusLine(id, "SigIgn"), nullptr, 16);
    EXPECT_EQ((ignored >> (SIGUSR2 - 1)) & 1, 0u);
    kill(static_cast<pid_t>(id), SIGKILL);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

TEST(OpenProgram, WhatCannotRunIsNotStarted) {
    QTemporaryDir tmp;
    const QString plain = tmp.path() + "/not-a-program";
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const QString &path : {tmp.path() + "/missing.exe", plain}) {
        SCOPED_TRACE(path.toStdString());
        std::uint32_t id = 99;
        EXPECT_FALSE(platform::openProgram(path.toStdWString(), &id));
        EXPECT_EQ(id, 0u);
    }
}

}  // namespace

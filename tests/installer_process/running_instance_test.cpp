#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "installer/apply/running_instance.h"
#include "platform/processes.h"
#include "platform/registration.h"
#include "support/private_home.h"
#include "support/wait_for.h"

extern char **environ;

namespace {

// Long enough for a busy machine: each wait ends as soon as its state holds.
constexpr int kSettleMs = 60000;

const QString productName = QStringLiteral("orvexa.exe");
const QString questionText = QStringLiteral("当前程序正在运行中，是否关闭后继续安装");

// True once the process runs the program at path ("name" alone: any
// program of that file name).
bool runsAs(pid_t pid, const QString &path) {
    char target[4096];
    const ssize_t length =
        readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target - 1);
    if (length <= 0) {
        return false;
    }
    target[length] = '\0';
    const QString running = QFile::decodeName(target);
    return path.contains('/') ? running == path : running.endsWith('/' + path);
}

// True once the process has set up its handling of `signal`: `mask` is the
// line of /proc/<pid>/status to look in ("SigIgn", "SigCgt").
bool handles(pid_t pid, const char *mask, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(std::string(mask) + ":", 0) == 0) {
            const unsigned long long bits =
                std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
            return (bits >> (signal - 1)) & 1;
        }
    }
    return false;
}

// Records every question and gives a fixed answer.
struct Asker {
    explicit Asker(bool answer) : answer(answer) {}
    RunningProcessQuestion question() {
        return [this](const QString &text, const QString &caption) {
            ++questions;
            lastText = text;
            lastCaption = caption;
            return answer;
        };
    }
    bool answer;
    int questions = 0;
    QString lastText;
    QString lastCaption;
};

// Starts copies of a sleeping program at chosen places and reaps them again.
// The product's folder is install(); copies elsewhere are no copies of it.
class RunningInstance : public ::testing::Test {
protected:
    void TearDown() override {
        setRunningProcessQuestion({});
        for (pid_t pid : children) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    QString install() const { return dir.path() + "/Orvexa 奥维"; }
    QStringList folders() const { return {install()}; }

    // Returns once the new process runs the copy at path (relative paths
    // are inside install()).
    pid_t start(const QString &where, const std::vector<std::string> &arguments = {}) {
        const QString path = where.startsWith('/') ? where : install() + '/' + where;
        copyTo(path);
        const QByteArray nativePath = QFile::encodeName(path);
        std::vector<char *> argv{const_cast<char *>(nativePath.constData())};
        for (const std::string &argument : arguments) {
            argv.push_back(const_cast<char *>(argument.c_str()));
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, nativePath.constData(), nullptr, nullptr, argv.data(), environ) !=
            0) {
            ADD_FAILURE() << "cannot start " << path.toStdString();
            return 0;
        }
        children.push_back(pid);
        EXPECT_TRUE(testsupport::waitFor(
            kSettleMs, [&] { return runsAs(pid, path); }, 2))
            << path.toStdString();
        return pid;
    }

    bool isRunning(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

    // True when the child was still there to be ended by our own SIGKILL: a
    // SIGTERM sent to it before would have ended it first.
    bool survivedUntilKilled(pid_t pid) {
        kill(pid, SIGKILL);
        return endsBy(pid, SIGKILL);
    }

    // True once the child has ended by `signal` (reaped within 10 s).
    bool endsBy(pid_t pid, int signal) {
        int status = 0;
        pid_t reaped = 0;
        testsupport::waitFor(
            kSettleMs, [&] { return (reaped = waitpid(pid, &status, WNOHANG)) != 0; }, 2);
        if (reaped != pid) {
            return false;
        }
        children.erase(std::find(children.begin(), children.end(), pid));
        return WIFSIGNALED(status) && WTERMSIG(status) == signal;
    }

    void copyTo(const QString &path) {
        if (QFileInfo::exists(path)) {
            return;
        }
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        EXPECT_TRUE(QFile::copy(QStringLiteral(ORV_SLEEPER_PATH), path));
        EXPECT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner));
    }

    QTemporaryDir dir;
    std::vector<pid_t> children;
};

// Every program inside the folder counts, whatever its name and however deep.
TEST_F(RunningInstance, YesEndsEveryCopyAfterOneQuestion) {
    const pid_t first = start(productName);
    const pid_t second = start("bin/行情助手");
    Asker asker(true);

    EXPECT_TRUE(killRunningProcess(folders(), asker.question()));

    EXPECT_EQ(asker.questions, 1);
    // The question, then each program found with its folder.
    const QStringList lines = asker.lastText.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(0), questionText);
    EXPECT_EQ(lines.value(1), QString());
    const QString folder = install();
    EXPECT_TRUE(lines.contains(QStringLiteral("%1（位于 %2）").arg(productName, folder)))
        << asker.lastText.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("行情助手（位于 %1/bin）").arg(folder)))
        << asker.lastText.toStdString();
    EXPECT_EQ(asker.lastCaption, QStringLiteral("提示"));
    EXPECT_TRUE(endsBy(first, SIGTERM));
    EXPECT_TRUE(endsBy(second, SIGTERM));
}

TEST_F(RunningInstance, NoEndsNothingAndFails) {
    const pid_t first = start(productName);
    const pid_t second = start("bin/orvbrowser.exe");
    Asker asker(false);

    EXPECT_FALSE(killRunningProcess(folders(), asker.question()));

    EXPECT_EQ(asker.questions, 1);
    EXPECT_TRUE(isRunning(first));
    EXPECT_TRUE(isRunning(second));
}

// Programs outside the folders are no copies, whatever their names: the same
// name elsewhere, a folder whose name only begins like it, another case.
TEST_F(RunningInstance, OnlyProgramsInsideTheFoldersCount) {
    std::vector<pid_t> others;
    for (const QString &path :
         {dir.path() + "/elsewhere/orvexa.exe", install() + "2/orvexa.exe",
          dir.path() + "/orvexa 奥维/orvexa.exe", dir.path() + "/orvexa.exe"}) {
        others.push_back(start(path));
    }
    Asker asker(true);

    EXPECT_TRUE(killRunningProcess(folders(), asker.question()));

    EXPECT_EQ(asker.questions, 0);
    for (pid_t pid : others) {
        EXPECT_TRUE(isRunning(pid));
    }
}

TEST_F(RunningInstance, NoCopyRunningNeedsNoQuestion) {
    Asker asker(false);
    EXPECT_TRUE(killRunningProcess(folders(), asker.question()));
    EXPECT_EQ(asker.questions, 0);
}

// The folder as the user named it: through a link, with a trailing "/", as
// a relative path; a program whose file was replaced while it runs still
// counts. The filesystem root would hold every program and names none.
TEST_F(RunningInstance, FoldersAreComparedAsTheSystemFindsThem) {
    const pid_t replaced = start(productName);
    ASSERT_TRUE(QFile::remove(install() + "/orvexa.exe"));
    copyTo(install() + "/orvexa.exe");
    const QString link = dir.path() + "/link";
    ASSERT_TRUE(QFile::link(install(), link));

    for (const QString &folder :
         {link, install() + "/", QDir::current().relativeFilePath(install())}) {
        SCOPED_TRACE(folder.toStdString());
        Asker asker(false);
        EXPECT_FALSE(killRunningProcess({folder}, asker.question()));
        EXPECT_EQ(asker.questions, 1);
    }
    Asker asker(true);
    EXPECT_TRUE(killRunningProcess({"/", ""}, asker.question()));
    EXPECT_EQ(asker.questions, 0);
    EXPECT_TRUE(isRunning(replaced));
}

// The previous installation's folder, as the uninstall entry names it, is
// looked in as well as the new one.
TEST_F(RunningInstance, ThePreviousInstallationsFolderCounts) {
    const QString previous = dir.path() + "/old place";
    const pid_t old = start(previous + "/orvexa.exe");
    EXPECT_EQ(runningCopyFolders(install()), QStringList{install()});

    platform::UninstallEntry entry;
    entry.installPath = previous.toStdWString();
    ASSERT_TRUE(platform::writeUninstallEntry(L"Orvexa股票", entry));
    EXPECT_EQ(runningCopyFolders(install()), QStringList({install(), previous}));
    EXPECT_EQ(runningCopyFolders(previous + "/"), QStringList{previous + "/"});
    Asker asker(true);
    EXPECT_TRUE(killRunningProcess(runningCopyFolders(install()), asker.question()));
    platform::clearUninstallEntry(L"Orvexa股票");

    EXPECT_EQ(asker.questions, 1);
    EXPECT_TRUE(endsBy(old, SIGTERM));
}

// Without an installed question the user is asked with a message box: no
// owner, question icon, Yes and No.
TEST_F(RunningInstance, DefaultQuestionIsAMessageBox) {
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
        const pid_t pid = start(productName);
        int boxesSeen = 0;
        QTimer answering;
        QObject::connect(&answering, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) {
                return;
            }
            ++boxesSeen;
            EXPECT_TRUE(box->text().startsWith(questionText + QStringLiteral("\n\n")));
            EXPECT_EQ(box->windowTitle(), QStringLiteral("提示"));
            EXPECT_EQ(box->icon(), QMessageBox::Question);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            EXPECT_EQ(box->parentWidget(), nullptr);
            box->button(answer)->click();
        });
        answering.start(10);

        const bool result = killRunningProcess(folders());
        answering.stop();

        EXPECT_EQ(boxesSeen, 1);
        EXPECT_EQ(result, answer == QMessageBox::Yes);
        if (answer == QMessageBox::Yes) {
            EXPECT_TRUE(endsBy(pid, SIGTERM));
        } else {
            EXPECT_TRUE(isRunning(pid));
            kill(pid, SIGKILL);
            EXPECT_TRUE(endsBy(pid, SIGKILL));
        }
    }
}

// Copies are asked to end first; one that ignores the request is ended by
// force after the grace time.
TEST_F(RunningInstance, TermFirstThenKillAfterTheGraceTime) {
    const pid_t polite = start(productName);
    const pid_t stubborn = start(productName, {"ignore-term"});
    ASSERT_TRUE(testsupport::waitFor(
        kSettleMs, [&] { return handles(stubborn, "SigIgn", SIGTERM); }, 2));
    Asker asker(true);

    EXPECT_TRUE(killRunningProcess(folders(), asker.question()));

    EXPECT_TRUE(endsBy(polite, SIGTERM));
    EXPECT_TRUE(endsBy(stubborn, SIGKILL));
}

// While the question is open a copy starts another program in the same
// process: that process is no longer the product and is left alone.
TEST_F(RunningInstance, ACopyThatBecameAnotherProgramIsNotEnded) {
    const QString other = dir.path() + "/elsewhere/other-program";
    copyTo(other);
    const pid_t changing =
        start(productName, {"exec-on-usr1", QFile::encodeName(other).toStdString()});
    const pid_t staying = start("bin/orvexa.exe");
    ASSERT_TRUE(testsupport::waitFor(
        kSettleMs, [&] { return handles(changing, "SigCgt", SIGUSR1); }, 2));

    int questions = 0;
    const bool result = killRunningProcess(folders(), [&](const QString &, const QString &) {
        ++questions;
        kill(changing, SIGUSR1);
        EXPECT_TRUE(testsupport::waitFor(
            kSettleMs, [&] { return runsAs(changing, other); }, 2));
        return true;
    });

    EXPECT_TRUE(result);
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(endsBy(staying, SIGTERM));
    EXPECT_TRUE(survivedUntilKilled(changing));
}

// A listed process is ended only while its id, name and start time still
// match: an id given to a later process carries another start time.
TEST_F(RunningInstance, EndsOnlyTheProcessThatWasListed) {
    struct Case {
        const char *what;
        std::uint64_t startTimeShift;
        bool keepStartTime;
        const char *name;
        bool ended;
    };
    const Case cases[] = {
        {"the same process", 0, true, "orvexa.exe", true},
        {"id reused by a later process", 1, true, "orvexa.exe", false},
        {"another program under the id", 0, true, "orvexa-updater.exe", false},
        {"start time unknown", 0, false, "orvexa.exe", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t pid = start(productName);
        platform::RunningProcess listed;
        const auto processes = platform::runningProcesses();
        ASSERT_TRUE(processes.has_value());
        for (const platform::RunningProcess &process : *processes) {
            if (process.id == static_cast<platform::ProcessId>(pid)) {
                listed = process;
            }
        }
        ASSERT_EQ(listed.executableName, "orvexa.exe");
        ASSERT_NE(listed.startTime, 0u);
        listed.executableName = c.name;
        listed.startTime = c.keepStartTime ? listed.startTime + c.startTimeShift : 0;

        EXPECT_EQ(platform::endProcesses({listed}), c.ended ? 1u : 0u);

        if (c.ended) {
            EXPECT_TRUE(endsBy(pid, SIGTERM));
        } else {
            EXPECT_TRUE(survivedUntilKilled(pid));
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    // Test discovery runs this program without the test environment: never
    // wait for a display. One case writes an uninstall entry: into a home of
    // the program's own.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    testsupport::PrivateHome home;
    if (!home.isValid()) {
        return 1;
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <vector>

#include "installer/running_instance.h"

extern char **environ;

namespace {

const QString productName = QStringLiteral("orvexa.exe");

bool runsAs(pid_t pid, const QString &name) {
    char target[4096];
    const ssize_t length =
        readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target - 1);
    if (length <= 0) {
        return false;
    }
    target[length] = '\0';
    return QFile::decodeName(target).endsWith('/' + name);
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

// Starts copies of a sleeping program under chosen executable names and
// reaps them again.
class RunningInstance : public ::testing::Test {
protected:
    void TearDown() override {
        setRunningProcessQuestion({});
        for (pid_t pid : children) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // Returns once the new process runs the copy named `name`.
    pid_t start(const QString &name) {
        const QString path = copyNamed(name);
        const QByteArray nativePath = QFile::encodeName(path);
        char *argv[] = {const_cast<char *>(nativePath.constData()), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, nativePath.constData(), nullptr, nullptr, argv, environ) != 0) {
            ADD_FAILURE() << "cannot start " << path.toStdString();
            return 0;
        }
        children.push_back(pid);
        QDeadlineTimer deadline(10000);
        while (!runsAs(pid, name) && !deadline.hasExpired()) {
            usleep(2000);
        }
        EXPECT_TRUE(runsAs(pid, name)) << name.toStdString();
        return pid;
    }

    bool isRunning(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

    // True once the child has ended by SIGKILL (reaped within 10 s).
    bool endsByKill(pid_t pid) {
        QDeadlineTimer deadline(10000);
        int status = 0;
        pid_t reaped = 0;
        while ((reaped = waitpid(pid, &status, WNOHANG)) == 0 && !deadline.hasExpired()) {
            usleep(2000);
        }
        if (reaped != pid) {
            return false;
        }
        children.erase(std::find(children.begin(), children.end(), pid));
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    QString copyNamed(const QString &name) {
        auto found = copies.find(name);
        if (found != copies.end()) {
            return found->second;
        }
        // One folder per name keeps names that differ only in case apart.
        const QString folder = dir.path() + '/' + QString::number(copies.size());
        const QString path = folder + '/' + name;
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(QFile::copy(QStringLiteral(ORV_SLEEPER_PATH), path));
        EXPECT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner));
        copies[name] = path;
        return path;
    }

    QTemporaryDir dir;
    std::map<QString, QString> copies;
    std::vector<pid_t> children;
};

TEST_F(RunningInstance, YesEndsEveryCopyAfterOneQuestion) {
    const pid_t first = start(productName);
    const pid_t second = start(productName);
    Asker asker(true);

    EXPECT_TRUE(killRunningProcess(productName, asker.question()));

    EXPECT_EQ(asker.questions, 1);
    EXPECT_EQ(asker.lastText, QStringLiteral("当前程序正在运行中，是否关闭后继续安装"));
    EXPECT_EQ(asker.lastCaption, QStringLiteral("提示"));
    EXPECT_TRUE(endsByKill(first));
    EXPECT_TRUE(endsByKill(second));
}

TEST_F(RunningInstance, NoEndsNothingAndFails) {
    const pid_t first = start(productName);
    const pid_t second = start(productName);
    Asker asker(false);

    EXPECT_FALSE(killRunningProcess(productName, asker.question()));

    EXPECT_EQ(asker.questions, 1);
    EXPECT_TRUE(isRunning(first));
    EXPECT_TRUE(isRunning(second));
}

TEST_F(RunningInstance, OnlyTheExactFileNameMatches) {
    std::vector<pid_t> others;
    for (const char *name :
         {"Orvexa.exe", "ORVEXA.EXE", "orvexa.exe.old", "my-orvexa.exe", "orvexa"}) {
        others.push_back(start(QString::fromUtf8(name)));
    }
    Asker asker(true);

    EXPECT_TRUE(killRunningProcess(productName, asker.question()));

    EXPECT_EQ(asker.questions, 0);
    for (pid_t pid : others) {
        EXPECT_TRUE(isRunning(pid));
    }
}

TEST_F(RunningInstance, NoCopyRunningNeedsNoQuestion) {
    Asker asker(false);
    EXPECT_TRUE(killRunningProcess(productName, asker.question()));
    EXPECT_EQ(asker.questions, 0);
}

// The whole file name counts, not the kernel's 15-character process name,
// and names outside ASCII compare as well. Goes through the installed question.
TEST_F(RunningInstance, LongAndChineseNamesMatchThroughInstalledQuestion) {
    for (const char *name : {"orvexa_financial_terminal.exe", "奥维股票金融终端.exe"}) {
        const QString executable = QString::fromUtf8(name);
        SCOPED_TRACE(name);
        const pid_t pid = start(executable);
        Asker asker(true);
        setRunningProcessQuestion(asker.question());

        EXPECT_TRUE(killRunningProcess(executable));

        EXPECT_EQ(asker.questions, 1);
        EXPECT_TRUE(endsByKill(pid));
    }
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
            EXPECT_EQ(box->text(), QStringLiteral("当前程序正在运行中，是否关闭后继续安装"));
            EXPECT_EQ(box->windowTitle(), QStringLiteral("提示"));
            EXPECT_EQ(box->icon(), QMessageBox::Question);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            EXPECT_EQ(box->parentWidget(), nullptr);
            box->button(answer)->click();
        });
        answering.start(10);

        const bool result = killRunningProcess(productName);
        answering.stop();

        EXPECT_EQ(boxesSeen, 1);
        EXPECT_EQ(result, answer == QMessageBox::Yes);
        if (answer == QMessageBox::Yes) {
            EXPECT_TRUE(endsByKill(pid));
        } else {
            EXPECT_TRUE(isRunning(pid));
            kill(pid, SIGKILL);
            EXPECT_TRUE(endsByKill(pid));
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    // Test discovery runs this program without the test environment: never
    // wait for a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The process part of the platform layer and the running-instance check on
// real Windows processes: copies of the stand-in program started under the
// product's executable name.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "installer/running_copies.h"
#include "message_box_watcher.h"
#include "platform/message_box.h"
#include "platform/processes.h"
#include "test_support.h"

namespace {

const char *const productName = "orvexa.exe";
const char *const questionText = "当前程序正在运行中，是否关闭后继续安装";
const char *const questionCaption = "提示";

platform::RunningProcess listed(DWORD id) {
    const auto processes = platform::runningProcesses();
    for (const platform::RunningProcess &process :
         processes ? *processes : std::vector<platform::RunningProcess>{}) {
        if (process.id == id)
            return process;
    }
    return {};
}

std::string nameOf(DWORD id) {
    const auto processes = platform::runningProcesses();
    if (!processes)
        return "<no list>";
    for (const platform::RunningProcess &process : *processes) {
        if (process.id == id)
            return process.executableName;
    }
    return "<not listed>";
}

// Records every question and gives a fixed answer.
struct Asker {
    explicit Asker(bool answer) : answer(answer) {}
    YesNoQuestion question() {
        return [this](const std::string &text, const std::string &caption) {
            ++questions;
            lastText = text;
            lastCaption = caption;
            return answer;
        };
    }
    bool answer;
    int questions = 0;
    std::string lastText;
    std::string lastCaption;
};

// Two copies of the stand-in named "orvexa.exe" in different folders and one
// named "Orvexa.exe", which differs only in case.
class RunningCopies : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        const std::wstring names[] = {L"a", L"b", L"c"};
        for (const std::wstring &sub : names) {
            ASSERT_TRUE(CreateDirectoryW(dir.file(sub).c_str(), nullptr));
        }
        start(first, dir.file(L"a\\orvexa.exe"));
        start(second, dir.file(L"b\\orvexa.exe"));
        start(otherCase, dir.file(L"c\\Orvexa.exe"));
    }

    void start(orv_test::ChildProcess &child, const std::wstring &path) {
        ASSERT_TRUE(orv_test::copyTestChild(path));
        ASSERT_TRUE(child.start(path));
    }

    // The code the copies are ended with by the tests themselves; the
    // check ends them with 0.
    static constexpr DWORD endedByTest = 77;

    orv_test::TempDir dir;
    orv_test::ChildProcess first, second, otherCase;
};

TEST_F(RunningCopies, SnapshotNamesEachProcessByItsExactFileName) {
    EXPECT_EQ(nameOf(first.id()), productName);
    EXPECT_EQ(nameOf(second.id()), productName);
    EXPECT_EQ(nameOf(otherCase.id()), "Orvexa.exe");

    orv_test::ChildProcess chinese;
    const std::wstring path = dir.file(L"股票终端.exe");
    ASSERT_TRUE(orv_test::copyTestChild(path));
    ASSERT_TRUE(chinese.start(path));
    EXPECT_EQ(nameOf(chinese.id()), "股票终端.exe");
}

TEST_F(RunningCopies, TerminateEndsTheProcessWithExitCodeZero) {
    ASSERT_TRUE(platform::terminateProcess(first.id()));
    ASSERT_TRUE(first.waitForExit(10 * 1000));
    EXPECT_EQ(first.exitCode(), 0u);
    EXPECT_EQ(second.stop(endedByTest), endedByTest);
}

// A listed process is ended only while its id, image name and creation time
// still match: an id given to a later process carries another creation time.
TEST_F(RunningCopies, EndsOnlyTheProcessThatWasListed) {
    struct Case {
        const char *what;
        orv_test::ChildProcess *child;
        std::uint64_t startTimeShift;
        bool keepStartTime;
        const char *name;
        bool ended;
    };
    const Case cases[] = {
        {"id reused by a later process", &first, 1, true, productName, false},
        {"another program under the id", &first, 0, true, "orvexa-updater.exe", false},
        {"start time unknown", &first, 0, false, productName, false},
        {"the same process", &second, 0, true, productName, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        platform::RunningProcess process = listed(c.child->id());
        ASSERT_EQ(process.executableName, productName);
        ASSERT_NE(process.startTime, 0u);
        process.executableName = c.name;
        process.startTime = c.keepStartTime ? process.startTime + c.startTimeShift : 0;

        EXPECT_EQ(platform::endProcesses({process}), c.ended ? 1u : 0u);
        if (c.ended) {
            // Terminated with 0, and already gone when the call returns.
            EXPECT_TRUE(c.child->waitForExit(0));
            EXPECT_EQ(c.child->exitCode(), 0u);
        } else {
            EXPECT_TRUE(c.child->running());
        }
    }
    EXPECT_EQ(first.stop(endedByTest), endedByTest);
    EXPECT_EQ(otherCase.stop(endedByTest), endedByTest);
}

TEST_F(RunningCopies, YesEndsEveryCopyAfterOneQuestion) {
    Asker asker(true);
    EXPECT_TRUE(closeRunningCopies(productName, asker.question()));
    EXPECT_EQ(asker.questions, 1);
    EXPECT_EQ(asker.lastText, questionText);
    EXPECT_EQ(asker.lastCaption, questionCaption);
    ASSERT_TRUE(first.waitForExit(10 * 1000));
    ASSERT_TRUE(second.waitForExit(10 * 1000));
    EXPECT_EQ(first.exitCode(), 0u);
    EXPECT_EQ(second.exitCode(), 0u);
    EXPECT_EQ(otherCase.stop(endedByTest), endedByTest) << "a different case was matched";
}

TEST_F(RunningCopies, NoEndsNothingAndFails) {
    Asker asker(false);
    EXPECT_FALSE(closeRunningCopies(productName, asker.question()));
    EXPECT_EQ(asker.questions, 1);
    EXPECT_EQ(first.stop(endedByTest), endedByTest);
    EXPECT_EQ(second.stop(endedByTest), endedByTest);
    EXPECT_EQ(otherCase.stop(endedByTest), endedByTest);
}

TEST_F(RunningCopies, NoCopyRunningNeedsNoQuestion) {
    first.stop(endedByTest);
    second.stop(endedByTest);
    Asker asker(false);
    EXPECT_TRUE(closeRunningCopies(productName, asker.question()));
    EXPECT_EQ(asker.questions, 0);
    EXPECT_EQ(otherCase.stop(endedByTest), endedByTest);
}

// The whole check with the real message box, answered the way a user would.
TEST_F(RunningCopies, MessageBoxAnsweredYesEndsBothCopies) {
    orv_test::MessageBoxWatcher watcher(IDYES);
    EXPECT_TRUE(closeRunningCopies(productName, platform::askYesNo));
    const orv_test::MessageBoxWatcher::Seen seen = watcher.result();
    EXPECT_EQ(seen.caption, L"提示");
    EXPECT_EQ(seen.text, L"当前程序正在运行中，是否关闭后继续安装");
    EXPECT_TRUE(seen.yesAndNoButtons);
    ASSERT_TRUE(first.waitForExit(10 * 1000));
    ASSERT_TRUE(second.waitForExit(10 * 1000));
    EXPECT_EQ(otherCase.stop(endedByTest), endedByTest);
}

TEST(MessageBoxQuestion, NoAnswerIsFalse) {
    orv_test::MessageBoxWatcher watcher(IDNO);
    EXPECT_FALSE(platform::askYesNo("继续？", "问题"));
    EXPECT_EQ(watcher.result().caption, L"问题");
}

}  // namespace

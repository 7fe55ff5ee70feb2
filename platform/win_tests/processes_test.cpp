// The process part of the platform layer and the running-instance check on
// real Windows processes: copies of the stand-in program started in the
// product's folder and elsewhere.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "installer/apply/running_copies.h"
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

std::string utf8(const std::wstring &text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size,
                        nullptr, nullptr);
    return out;
}

std::vector<DWORD> idsOf(const std::vector<platform::RunningProcess> &processes) {
    std::vector<DWORD> ids;
    for (const platform::RunningProcess &process : processes)
        ids.push_back(process.id);
    std::sort(ids.begin(), ids.end());
    return ids;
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

// The product's folder "a" with "orvexa.exe" and a helper of another name in
// a subfolder; "orvexa.exe" running from "b", and "Orvexa.exe" from "c".
class RunningCopies : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        const std::wstring names[] = {L"a", L"a\\bin", L"b", L"c"};
        for (const std::wstring &sub : names) {
            ASSERT_TRUE(CreateDirectoryW(dir.file(sub).c_str(), nullptr));
        }
        start(first, dir.file(L"a\\orvexa.exe"));
        start(helper, dir.file(L"a\\bin\\行情助手.exe"));
        start(second, dir.file(L"b\\orvexa.exe"));
        start(otherCase, dir.file(L"c\\Orvexa.exe"));
    }

    void start(orv_test::ChildProcess &child, const std::wstring &path) {
        ASSERT_TRUE(orv_test::copyTestChild(path));
        ASSERT_TRUE(child.start(path));
    }

    std::vector<std::wstring> product() const { return {dir.file(L"a")}; }

    // The code the copies are ended with by the tests themselves; the
    // check ends them with 0.
    static constexpr DWORD endedByTest = 77;

    orv_test::TempDir dir;
    orv_test::ChildProcess first, helper, second, otherCase;
};

TEST_F(RunningCopies, SnapshotNamesEachProcessByItsExactFileName) {
    EXPECT_EQ(nameOf(first.id()), productName);
    EXPECT_EQ(nameOf(second.id()), productName);
    EXPECT_EQ(nameOf(otherCase.id()), "Orvexa.exe");
    EXPECT_EQ(listed(helper.id()).executablePath, utf8(dir.file(L"a\\bin\\行情助手.exe")));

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

// Every program inside the folder counts, whatever its name; the same name
// elsewhere does not.
TEST_F(RunningCopies, YesEndsEveryCopyInTheFolderAfterOneQuestion) {
    Asker asker(true);
    const RunningCopyCheck copies = closeRunningCopies(product(), asker.question());
    EXPECT_EQ(copies.outcome, RunningCopyCheck::Outcome::Ended);
    EXPECT_EQ(idsOf(copies.found), idsOf(copies.ended));
    std::vector<DWORD> inFolder{first.id(), helper.id()};
    std::sort(inFolder.begin(), inFolder.end());
    EXPECT_EQ(idsOf(copies.found), inFolder);
    EXPECT_EQ(asker.questions, 1);
    // The question, then each program in the folder with where it runs from.
    const std::string &text = asker.lastText;
    EXPECT_EQ(text.rfind(std::string(questionText) + "\n\n", 0), 0u) << text;
    const std::string folder = utf8(dir.file(L"a"));
    EXPECT_NE(text.find("\norvexa.exe（位于 " + folder + "）"), std::string::npos) << text;
    EXPECT_NE(text.find("\n行情助手.exe（位于 " + folder + "\\bin）"), std::string::npos) << text;
    EXPECT_EQ(text.find(utf8(dir.file(L"b"))), std::string::npos) << text;
    EXPECT_EQ(asker.lastCaption, questionCaption);
    ASSERT_TRUE(first.waitForExit(10 * 1000));
    ASSERT_TRUE(helper.waitForExit(10 * 1000));
    EXPECT_EQ(first.exitCode(), 0u);
    EXPECT_EQ(helper.exitCode(), 0u);
    EXPECT_EQ(second.stop(endedByTest), endedByTest) << "the same name elsewhere was ended";
    EXPECT_EQ(otherCase.stop(endedByTest), endedByTest);
}

TEST_F(RunningCopies, NoEndsNothingAndFails) {
    Asker asker(false);
    const RunningCopyCheck copies = closeRunningCopies(product(), asker.question());
    EXPECT_EQ(copies.outcome, RunningCopyCheck::Outcome::Declined);
    EXPECT_FALSE(mayProceed(copies));
    EXPECT_EQ(copies.found.size(), 2u);
    EXPECT_TRUE(copies.ended.empty());
    EXPECT_EQ(asker.questions, 1);
    EXPECT_EQ(first.stop(endedByTest), endedByTest);
    EXPECT_EQ(helper.stop(endedByTest), endedByTest);
}

// Paths compare as the file system compares them: without regard to case,
// with either separator, with or without a trailing one; a folder whose name
// only begins like the product's is another folder, and a drive's root is
// no folder to look in.
TEST_F(RunningCopies, FoldersCompareAsTheFileSystemDoes) {
    std::wstring upper = dir.file(L"A");
    CharUpperBuffW(&upper[0], static_cast<DWORD>(upper.size()));
    std::wstring slashes = dir.file(L"a/");
    for (wchar_t &c : slashes) {
        if (c == L'\\')
            c = L'/';
    }
    const std::vector<std::vector<std::wstring>> finding = {{upper}, {slashes}};
    for (const std::vector<std::wstring> &folders : finding) {
        Asker asker(false);
        EXPECT_EQ(closeRunningCopies(folders, asker.question()).found.size(), 2u);
    }
    const std::vector<std::vector<std::wstring>> none = {
        {dir.file(L"a") + L"b"}, {dir.file(L"a\\bi")}, {L"C:\\", L"C:", L""}};
    for (const std::vector<std::wstring> &folders : none) {
        Asker asker(true);
        const RunningCopyCheck copies = closeRunningCopies(folders, asker.question());
        EXPECT_EQ(copies.outcome, RunningCopyCheck::Outcome::NoneRunning);
        EXPECT_EQ(asker.questions, 0);
    }
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(helper.running());
}

TEST_F(RunningCopies, NoCopyRunningNeedsNoQuestion) {
    first.stop(endedByTest);
    helper.stop(endedByTest);
    Asker asker(false);
    EXPECT_EQ(closeRunningCopies(product(), asker.question()).outcome,
              RunningCopyCheck::Outcome::NoneRunning);
    EXPECT_EQ(asker.questions, 0);
    EXPECT_EQ(second.stop(endedByTest), endedByTest);
}

// The whole check with the real message box, answered the way a user would.
TEST_F(RunningCopies, MessageBoxAnsweredYesEndsTheCopies) {
    orv_test::MessageBoxWatcher watcher(IDYES);
    EXPECT_TRUE(mayProceed(closeRunningCopies(product(), platform::askYesNo)));
    const orv_test::MessageBoxWatcher::Seen seen = watcher.result();
    EXPECT_EQ(seen.caption, L"提示");
    EXPECT_EQ(seen.text.rfind(L"当前程序正在运行中，是否关闭后继续安装\n\n", 0), 0u);
    EXPECT_TRUE(seen.yesAndNoButtons);
    ASSERT_TRUE(first.waitForExit(10 * 1000));
    ASSERT_TRUE(helper.waitForExit(10 * 1000));
    EXPECT_EQ(second.stop(endedByTest), endedByTest);
}

TEST(MessageBoxQuestion, NoAnswerIsFalse) {
    orv_test::MessageBoxWatcher watcher(IDNO);
    EXPECT_FALSE(platform::askYesNo("继续？", "问题"));
    EXPECT_EQ(watcher.result().caption, L"问题");
}

}  // namespace

// The reasons given for a package or a log that cannot be opened.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "installer/package/file_problem.h"

namespace {

// A plain file that can be opened gives a null problem, so null means nothing is in the way. A
// missing file and a folder each have a reason of their own, and the missing file pins both
// languages.
TEST(FileProblem, ReadingNamesWhatIsInTheWay) {
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/orvexa_setup.exe";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.close();

    EXPECT_TRUE(readProblem(file).isNull());
    EXPECT_EQ(readProblem(tmp.path() + "/gone.exe").english, QString("the file does not exist"));
    EXPECT_EQ(readProblem(tmp.path() + "/gone.exe").chinese, QString("文件不存在"));
    EXPECT_EQ(readProblem(tmp.path()).english, QString("it is a folder"));
}

TEST(FileProblem, WritingNamesWhatIsInTheWay) {
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/notes.txt";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.close();

    // The first path only lacks folders. The next one has the plain file notes.txt where a folder
    // is needed, so the reason names that file, in native separators.
    EXPECT_EQ(writeProblem(tmp.path() + "/a/b/x.log", QString()).english,
              QString("its folder does not exist"));
    EXPECT_EQ(writeProblem(file + "/a/x.log", QString()).english,
              QDir::toNativeSeparators(file) + " on its path is no folder");
    EXPECT_EQ(writeProblem(tmp.path(), QString()).english, QString("it is a folder"));
    // Where nothing is in the way, the system's words are all there is.
    const FileProblem other = writeProblem(file, "Read-only file system");
    // The system's words pass into the English half unchanged, while the Chinese half wraps them
    // in a sentence.
    EXPECT_EQ(other.english, QString("Read-only file system"));
    EXPECT_EQ(other.chinese, QString("无法写入（Read-only file system）"));
}

}  // namespace

/*
 * Works out why a file cannot be opened by testing the specific reasons first and falling back to
 * the system's error text. readProblem tries the open itself, while writeProblem only inspects the
 * file and its folders and creates nothing.
 */
#include "installer/package/file_problem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const FileProblem kMissing{QStringLiteral("文件不存在"), QStringLiteral("the file does not exist")};
const FileProblem kFolder{QStringLiteral("这是一个文件夹"), QStringLiteral("it is a folder")};
const FileProblem kNoRead{QStringLiteral("没有读取权限"),
                          QStringLiteral("permission denied (it may not be read)")};
const FileProblem kNoWrite{QStringLiteral("没有写入权限"),
                           QStringLiteral("permission denied (it may not be written)")};

// The system's own words where they say more than a general reason.
FileProblem systemProblem(const QString &systemError, const char *chinese, const char *english) {
    // QIODevice answers "Unknown error" when no error text was set, which would tell the user
    // nothing.
    if (systemError.isEmpty() || systemError == QLatin1String("Unknown error")) {
        return {QString::fromUtf8(chinese), QString::fromUtf8(english)};
    }
    return {QString::fromUtf8(chinese) + QStringLiteral("（%1）").arg(systemError), systemError};
}

// The nearest entry on the way to path that exists (a folder, or a file that
// stands where a folder should).
QFileInfo nearestExisting(const QString &path) {
    QFileInfo at(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    // A dangling link does not exist for exists(), so isSymLink stops the climb there; isRoot ends
    // it when nothing is found. For /a/b/c where /a is a file, it passes c and b and stops at /a.
    while (!at.exists() && !at.isSymLink() && !at.isRoot()) {
        at = QFileInfo(at.absolutePath());
    }
    return at;
}

}  // namespace

FileProblem readProblem(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return kMissing;
    }
    if (info.isDir()) {
        return kFolder;
    }
    // The open decides; isReadable only explains a failure afterwards.
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        return {};
    }
    if (!info.isReadable()) {
        return kNoRead;
    }
    return systemProblem(file.errorString(), "无法打开", "it cannot be opened");
}

FileProblem writeProblem(const QString &path, const QString &systemError) {
    const QFileInfo info(path);
    if (info.isDir()) {
        return kFolder;
    }
    // A file that does not exist yet is no problem in itself: its folder must exist and be
    // writable.
    if (!info.exists()) {
        const QFileInfo folder(info.absolutePath());
        if (!folder.isDir()) {
            // If the folder's own path is taken by something else, that is the blocker; otherwise
            // it is looked for further up.
            const QFileInfo blocker = folder.exists() ? folder : nearestExisting(folder.filePath());
            if (blocker.exists() && !blocker.isDir()) {
                const QString name = QDir::toNativeSeparators(blocker.absoluteFilePath());
                return {QStringLiteral("路径中的 %1 不是文件夹").arg(name),
                        QStringLiteral("%1 on its path is no folder").arg(name)};
            }
            return {QStringLiteral("所在的文件夹不存在"),
                    QStringLiteral("its folder does not exist")};
        }
        if (!folder.isWritable()) {
            return kNoWrite;
        }
    } else if (!info.isWritable()) {
        return kNoWrite;
    }
    // Also reached when no check found anything, so the result is never null and cannot serve as a
    // test of whether writing works.
    return systemProblem(systemError, "无法写入", "it cannot be written");
}

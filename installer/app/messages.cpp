/*
 * Builds the user's texts about failures, leftover files and the default folder, mostly as a
 * Chinese half and an English half joined by " / ". A failure arrives as a Chinese reason plus a
 * FailureCause: the reason is looked up word for word to find its English, and the cause adds a
 * path and a bracketed explanation. Reasons that carry values, such as versions or publishers, are
 * taken apart by installfailure's matchers instead of the table. The functions keep no state, so
 * they can be called in any order.
 */
#include "installer/app/messages.h"

#include <QDir>
#include <QPair>

#include "installer/apply/install_procedure.h"
#include "platform/locations.h"

namespace {

// The reasons the installation reports, in the words of its users.
struct ReasonText {
    const char *chinese;
    const char *english;
};
// The Chinese text is the lookup key and must equal the reported reason character for character.
// If a reason is reworded where it is reported but not here, its English half falls back to "the
// installation failed".
const ReasonText kReasons[] = {
    {"安装包已损坏，无法读取", "the package is damaged and cannot be read"},
    {"无法写入临时文件", "a temporary file cannot be written"},
    {"安装包含有不安全的文件路径", "the package holds an unsafe file path"},
    {"文件解压失败", "a file of the package cannot be unpacked"},
    {"无法写入安装目录", "the installation folder cannot be written"},
    {"磁盘空间不足", "there is not enough free disk space"},
    {"不能安装到系统文件夹、用户文件夹或磁盘根目录",
     "the folder is a system folder, a folder of the user's own or the root of a disk"},
    {"安装目录中已有不属于本程序的同名文件",
     "the installation folder holds files of the same names that are not the program's"},
    {"无法写入卸载信息", "the uninstall information cannot be written"},
    {"上次中断的安装无法还原", "an interrupted earlier installation cannot be undone"},
    {"安装目录中的文件正被其他程序使用",
     "a file in the installation folder is in use by another program"},
    {"另一个安装程序正在安装到此目录", "another installation into this folder is running"},
    {"安装已取消", "the installation was cancelled"},
    {"安装包的产品名称不能用作文件名或注册表项名",
     "the package's product name cannot name files and registry keys"},
};

// Signed 64-bit like the byte counts it divides, so the arithmetic below stays in qint64.
constexpr qint64 kMegabyte = 1024 * 1024;

QString englishFor(const QString &reason) {
    for (const ReasonText &known : kReasons) {
        if (reason == QString::fromUtf8(known.chinese)) {
            return QString::fromUtf8(known.english);
        }
    }
    return QStringLiteral("the installation failed");
}

// The system's reason: Chinese and English.
QPair<QString, QString> causeTexts(const FailureCause &cause) {
    switch (cause.kind) {
        case FailureCause::Kind::PermissionDenied:
            return {QStringLiteral("没有写入权限"), QStringLiteral("permission denied")};
        case FailureCause::Kind::ReadOnly:
            return {QStringLiteral("只读文件系统"), QStringLiteral("read-only file system")};
        case FailureCause::Kind::NameTooLong:
            return {QStringLiteral("文件名过长"), QStringLiteral("file name too long")};
        case FailureCause::Kind::DiskFull:
            // Sizes are shown only when both are known; a negative value in either one leaves the
            // general "disk is full" text. Zero is a real size, so a full disk reads "0 MB free".
            if (cause.neededBytes >= 0 && cause.freeBytes >= 0) {
                const QString needed = QString::number(megabytesUp(cause.neededBytes));
                const QString free = QString::number(megabytesDown(cause.freeBytes));
                return {QStringLiteral("需要 %1 MB，可用 %2 MB").arg(needed, free),
                        QStringLiteral("%1 MB needed, %2 MB free").arg(needed, free)};
            }
            return {QStringLiteral("磁盘已满"), QStringLiteral("the disk is full")};
        case FailureCause::Kind::InUse:
            // Naming the programs tells the user what to close. With an empty list the advice
            // stays general, since "held open by" followed by nothing would make no sense.
            if (!cause.programs.isEmpty()) {
                const QString programs = cause.programs.join(QStringLiteral(", "));
                return {QStringLiteral("正被 %1 使用，请关闭后重试").arg(programs),
                        QStringLiteral("held open by %1; close it and try again").arg(programs)};
            }
            return {QStringLiteral("请关闭使用它的程序后重试"),
                    QStringLiteral("held open by another program; close it and try again")};
        case FailureCause::Kind::Unknown:
            break;
    }
    // Two empty strings tell the callers to leave out the brackets altogether.
    return {};
}

}  // namespace

qint64 megabytesUp(qint64 bytes) {
    // Adding one byte less than a megabyte before the division rounds up: 5242881 bytes give
    // 6291456 / 1048576 = 6, while exactly 5242880 give 5 and 0 stays 0.
    return (bytes + kMegabyte - 1) / kMegabyte;
}

qint64 megabytesDown(qint64 bytes) {
    // Integer division drops the remainder, so 5242879 free bytes count as 4 MB. Set against a
    // need of 5242880 bytes, shown as 5 MB, the shortfall of one byte stays visible.
    return bytes / kMegabyte;
}

// The wizard's wording: it names no command-line switch, and bilingualFailure reuses it as the
// Chinese half for reasons without a special text.
QString chineseFailure(const QString &reason, const FailureCause &cause) {
    QString text = QStringLiteral("安装失败：") + reason;
    if (!cause.path.isEmpty()) {
        text += QLatin1Char(' ') + QDir::toNativeSeparators(cause.path);
    }
    const QString why = causeTexts(cause).first;
    if (!why.isEmpty()) {
        text += QStringLiteral("（%1）").arg(why);
    }
    return text;
}

// The three refusals that a switch can override are tried first, because their reasons contain
// values and would not match the fixed table. Their texts name the switch and leave the cause out.
// Whatever is left gets the table's English, then the path and the system's explanation.
QString bilingualFailure(const QString &reason, const FailureCause &cause) {
    QStringList arguments;
    if (installfailure::matchesReason(installfailure::kOtherPublisher, reason, &arguments)) {
        // %1 is the whole Chinese reason and %2 to %4 are the values taken out of it. Passing them
        // in one arg call matters: a product name that itself contains "%2" is not expanded again.
        return QStringLiteral(
                   "安装失败：%1；如确需覆盖请使用 --force / Installation failed: the installed "
                   "product \"%2\" comes from another publisher (%3) than the package (%4); "
                   "pass --force to install over it")
            .arg(reason, arguments.value(0), arguments.value(1), arguments.value(2));
    }
    if (installfailure::matchesReason(installfailure::kFolderOfOtherProduct, reason, &arguments)) {
        return QStringLiteral(
                   "安装失败：%1；如确需覆盖请使用 --force / Installation failed: the "
                   "installation folder holds another product, \"%2\"; pass --force to "
                   "install over it")
            .arg(reason, arguments.value(0));
    }
    QString installed;
    QString package;
    if (installfailure::isDowngradeRefused(reason, &installed, &package)) {
        return QStringLiteral(
                   "安装失败：%1；如需降级请使用 --allow-downgrade / Installation failed: "
                   "version %2 is installed, which is newer than the package's %3; "
                   "pass --allow-downgrade to install it anyway")
            .arg(reason, installed, package);
    }
    QString english = QStringLiteral("Installation failed: ") + englishFor(reason);
    if (!cause.path.isEmpty()) {
        english += QStringLiteral(": ") + QDir::toNativeSeparators(cause.path);
    }
    const QString why = causeTexts(cause).second;
    if (!why.isEmpty()) {
        english += QStringLiteral(" (%1)").arg(why);
    }
    return chineseFailure(reason, cause) + QStringLiteral(" / ") + english;
}

QString anotherInstallationText(const QString &productName) {
    return QStringLiteral(
               "安装失败：另一个安装程序正在安装%1，请等它结束后再试 / "
               "Installation failed: another installation of %1 is "
               "running; try again when it has ended")
        .arg(productName);
}

QString unsafeProductNameText(const QString &name, const product::NameProblem &problem) {
    return QStringLiteral(
               "安装失败：安装包的产品名称“%1”不能用作文件名或注册表项名（%2） / Installation "
               "failed: the package's product name \"%1\" cannot name files and registry "
               "keys (%3)")
        .arg(product::printableName(name), problem.chinese, problem.english);
}

QString defaultInstallDir(const QString &productName) {
    // An empty result stands for no earlier installation to follow, and only then is the platform
    // asked for its folder.
    const QString previous = previousInstallDir(productName);
    return previous.isEmpty() ? QString::fromStdWString(platform::defaultInstallDir(
                                    product::installFolderName(productName).toStdWString()))
                              : previous;
}

QString englishCount(int count, const char *thing) {
    // The plural is formed by adding "s", so thing must be a word that allows it. Zero takes the
    // plural too: "0 files".
    return count == 1 ? QStringLiteral("1 %1").arg(QLatin1String(thing))
                      : QStringLiteral("%1 %2s").arg(count).arg(QLatin1String(thing));
}

QString keptFilesText(const QString &folder, int count) {
    if (count == 0) {
        return QString();
    }
    // The text opens with a semicolon because it is appended to an outcome line. The count fills
    // %1 first, so the second call's values land in %2 to %4: for 2 files these are the folder, "2
    // files" and "were".
    return QStringLiteral(
               "；已将 %1 个被新版本替换的您的文件保留在 %2 / %3 of yours that the "
               "new version replaced %4 kept in %2")
        .arg(count)
        .arg(folder, englishCount(count, "file"),
             count == 1 ? QStringLiteral("was") : QStringLiteral("were"));
}

QString notRemovedText(const QStringList &files, bool restartCompletes) {
    if (files.isEmpty()) {
        return QString();
    }
    const bool one = files.size() == 1;
    // Both wordings list the files in each half. This one uses %4 twice, so one file gives "is in
    // use and is removed" and several give "are in use and are removed".
    if (restartCompletes) {
        return QStringLiteral(
                   "；旧版本的 %1 个文件正被使用，将在重新启动计算机后删除：%2 / %3 "
                   "of the previous version %4 in use and %4 removed when the "
                   "computer restarts: %2")
            .arg(files.size())
            .arg(files.join(QStringLiteral(", ")), englishCount(files.size(), "file"),
                 one ? QStringLiteral("is") : QStringLiteral("are"));
    }
    // The count is filled in before the file names, so a "%1" inside a name is not taken for a
    // placeholder.
    return QStringLiteral(
               "；旧版本的 %1 个文件无法删除，下次安装时将再次尝试：%2 / %3 of the "
               "previous version cannot be removed; the next installation tries "
               "again: %2")
        .arg(files.size())
        .arg(files.join(QStringLiteral(", ")), englishCount(files.size(), "file"));
}

/*
 * Enters an installed product in the system (uninstall entry, shortcuts, autorun value), takes it
 * out again, and can save and put back the state before an installation. registerProduct collects
 * what it wrote in a list; unregisterProduct reads such a list to decide which shortcuts, autorun
 * value and menu cache to remove. snapshotRegistration has to run before the changes, and
 * restoreRegistration reads back its tab-separated text and file copies. Both sides derive paths
 * and value names afresh from the product and executable names, so the same names must be passed.
 * Registering and taking a snapshot use the install scope already in force; unregisterProduct and
 * restoreRegistration set it from the stored text.
 */
#include "installer/apply/registration.h"

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstdint>
#include <limits>

#include "installer/apply/remove_file.h"
#include "installer/state/install_record.h"
#include "installer/state/product_paths.h"
#include "platform/file_system.h"
#include "platform/install_scope.h"
#include "platform/registration.h"
#include "platform/shell.h"

namespace {

// Paths handed to the system in its own form: on Windows "C:\Orvexa\orvexa.exe",
// whatever separators Qt gave (its standard locations use "/").
std::wstring systemPath(const QString &path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

// The product's start-menu folder, created when missing. True when it exists.
bool ensureStartMenuFolder(const QString &productName) {
    const QString folder = product::startMenuFolder(productName);
    // The result of mkpath is not looked at: the second existence test decides, so a folder that
    // was there before and one just made count alike.
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
    }
    return QDir(folder).exists();
}

// Writes one shortcut and notes it in result->written only on success, in native form, which is
// the form unregisterProduct compares with. The parent folder is not created here, so start-menu
// links need ensureStartMenuFolder first. A failure is only logged and the registration goes on.
void createLink(const QString &target, const QString &link, const platform::LinkLook &look,
                RegistrationResult *result) {
    if (!QFileInfo(QFileInfo(link).absolutePath()).isDir()) {
        qInfo().noquote() << "no shortcut" << QDir::toNativeSeparators(link)
                          << ": its folder does not exist";
        return;
    }
    if (platform::createLink(systemPath(target), systemPath(link), look)) {
        qInfo().noquote() << "shortcut written:" << QDir::toNativeSeparators(link) << "->"
                          << QDir::toNativeSeparators(target);
        result->written << QDir::toNativeSeparators(link);
    } else {
        qInfo().noquote() << "the shortcut" << QDir::toNativeSeparators(link)
                          << "cannot be written";
    }
}

// The files an installation's registration of the product may write or
// remove, for the executables named.
QStringList registrationFiles(const QString &productName, const QStringList &exeNames) {
    // snapshotRegistration walks this list to save files and restoreRegistration uses it as the
    // set of files it may touch. Both must get the same list for the same names, or a saved file
    // would not be put back.
    QStringList files{product::desktopLinkPath(productName),
                      product::startMenuLinkPath(productName),
                      product::startMenuUninstallLinkPath(productName)};
    for (const QString &exe : exeNames) {
        for (const QString &icon : {product::programIconName(exe, productName),
                                    product::uninstallerIconName(exe, productName)}) {
            // An empty icon name means there is no icon file to track for this executable.
            if (icon.isEmpty()) {
                continue;
            }
            // One icon name can stand for several files, and each is saved and restored by itself.
            // The paths are turned back to "/" so that they are in Qt's form like the other paths
            // handled here.
            for (const std::wstring &file : platform::linkIconFiles(icon.toStdWString())) {
                files << QDir::fromNativeSeparators(QString::fromStdWString(file));
            }
        }
    }
    // A link path can be empty, as the desktop one is when there is no desktop folder for all
    // users. Duplicates go too, so that no file is copied twice into a backup.
    files.removeAll(QString());
    files.removeDuplicates();
    return files;
}

// Makes one snapshot line. Free text must go through escapeField first: a raw tab would shift the
// fields after it and a raw newline would split the line when restoreRegistration reads it.
QByteArray line(const QByteArrayList &fields) {
    return fields.join('\t') + '\n';
}

// The entry's texts in the order a snapshot holds them: the seven of the
// first installers, then the system's fields (a snapshot of an earlier
// installer ends before them, and they read as absent).
std::wstring platform::UninstallEntry::*const kEntryMembers[] = {
    &platform::UninstallEntry::displayIcon,     &platform::UninstallEntry::displayName,
    &platform::UninstallEntry::displayVersion,  &platform::UninstallEntry::publisher,
    &platform::UninstallEntry::uninstallString, &platform::UninstallEntry::installPath,
    &platform::UninstallEntry::exeName,         &platform::UninstallEntry::installLocation,
    &platform::UninstallEntry::installDate,     &platform::UninstallEntry::quietUninstallString,
};
// Ten at present. restoreRegistration finds the size and the flag by this count, so adding a
// member moves both of them, and changing the order gives stored snapshots another meaning.
constexpr int kEntryMemberCount = int(sizeof(kEntryMembers) / sizeof(kEntryMembers[0]));

// A command line as the system runs it: the program quoted, so that a folder
// with spaces never starts another program ("C:\My.exe" for "C:\My Apps\...").
std::wstring quotedCommand(const QString &program) {
    return (QLatin1Char('"') + QDir::toNativeSeparators(program) + QLatin1Char('"')).toStdWString();
}

}  // namespace

// The text passed in is the name from product::autorunName, not the bare executable name.
// registerProduct and unregisterProduct both build the item this way, and the record is matched by
// the whole string.
QString autorunItem(const QString &exeName) {
    return QStringLiteral("autorun ") + exeName;
}

// registerProduct does not add this item to its result. Without it in the list, unregisterProduct
// works in the current user's places.
QString allUsersItem() {
    return QStringLiteral("scope all-users");
}

QString menuCacheItem(const QString &file) {
    return QStringLiteral("cache ") + QDir::toNativeSeparators(file);
}

// Works in the install scope in force and records only what was written, in the order it was done.
// The uninstall entry comes first: if it fails, the function returns before any shortcut or
// autorun value is touched, so no shortcuts exist without an entry to remove them.
RegistrationResult registerProduct(const QString &installDir, const ConfigInfo &packageInfo,
                                   const ConfigInfo &fileConfigInfo,
                                   const RegistrationChoices &choices, qint64 installedBytes,
                                   const UninstallPrograms &uninstallers) {
    RegistrationResult result;
    const QString productName = packageInfo.appChineseName;
    const QString programPath = product::pathInDir(installDir, packageInfo.appName);
    // The maintenance copy is used only when the package has no uninstaller of its own and a copy
    // exists. The entry and the start-menu shortcut both follow this one choice.
    const bool ownUninstaller =
        uninstallers.productUninstaller || uninstallers.maintenanceCopy.isEmpty();
    const QString uninstallerPath =
        ownUninstaller ? product::pathInDir(installDir, product::uninstallerFileName())
                       : uninstallers.maintenanceCopy;
    // The leading space separates the argument from the closing quote of the command it is
    // appended to.
    const std::wstring uninstallArgument = ownUninstaller ? L"" : L" --uninstall";

    platform::UninstallEntry entry;
    entry.displayIcon = systemPath(product::pathInDir(installDir, packageInfo.installIcon));
    entry.displayName = packageInfo.appChineseName.toStdWString();
    entry.displayVersion = packageInfo.version.toStdWString();
    entry.publisher = packageInfo.publisher.toStdWString();
    entry.uninstallString = quotedCommand(uninstallerPath) + uninstallArgument;
    // Only the maintenance copy is given a silent command, even when the ordinary command runs the
    // product's own uninstaller.
    if (!uninstallers.maintenanceCopy.isEmpty()) {
        entry.quietUninstallString =
            quotedCommand(uninstallers.maintenanceCopy) + L" --uninstall --silent";
    }
    entry.installPath = systemPath(installDir);
    entry.exeName = packageInfo.appName.toStdWString();
    entry.installLocation = systemPath(installDir);
    entry.installDate = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdWString();
    // Rounds up to whole KiB: 1 byte gives 1024 / 1024 = 1, 1024 bytes give 2047 / 1024 = 1, and
    // 1025 bytes give 2. The bounds keep a negative size at 0 and a huge one from wrapping in the
    // 32-bit field.
    entry.estimatedSizeKb = std::uint32_t(qBound<qint64>(
        0, (installedBytes + 1023) / 1024, (std::numeric_limits<std::uint32_t>::max)()));
    entry.noModifyNoRepair = true;
    result.entryWritten = platform::writeUninstallEntry(productName.toStdWString(), entry);
    if (!result.entryWritten) {
        qInfo() << "the uninstall entry cannot be written";
        return result;
    }
    qInfo().noquote() << "uninstall entry written:" << productName;

    platform::LinkLook programLook;
    programLook.displayName = packageInfo.appChineseName.toStdWString();
    programLook.iconFile = systemPath(product::pathInDir(installDir, packageInfo.installIcon));
    programLook.iconName =
        product::programIconName(packageInfo.appName, productName).toStdWString();
    platform::LinkLook uninstallerLook;
    uninstallerLook.displayName =
        (QStringLiteral("卸载") + packageInfo.appChineseName).toStdWString();
    uninstallerLook.iconFile =
        systemPath(product::pathInDir(installDir, packageInfo.unInstallIcon));
    uninstallerLook.iconName =
        product::uninstallerIconName(packageInfo.appName, productName).toStdWString();
    // The shortcut holds program and arguments apart, so the argument stands here without the
    // space that the command line needs.
    if (!ownUninstaller) {
        uninstallerLook.arguments = {L"--uninstall"};
    }
    // The menu cache the menu entries bring into being is the installation's.
    const QString menuCache = QString::fromStdWString(platform::menuCacheFile());
    // This has to be asked before the shortcuts are made, since afterwards a cache that was
    // already there could not be told from a new one. A cache that existed earlier is not recorded
    // and so stays when the product is unregistered.
    if (choices.startMenu && !menuCache.isEmpty() &&
        platform::entryKind(systemPath(menuCache)) == platform::EntryKind::Missing) {
        result.written << menuCacheItem(menuCache);
    }

    if (choices.desktopShortcut) {
        qDebug() << "appName to" << fileConfigInfo.appName;
        const QString desktopLink = product::desktopLinkPath(productName);
        if (desktopLink.isEmpty()) {
            qInfo() << "no desktop shortcut: this system has no desktop folder for all users";
        } else {
            createLink(programPath, desktopLink, programLook, &result);
        }
    }
    if (choices.startMenu && ensureStartMenuFolder(productName)) {
        qDebug() << "runpath：" << programPath;
        createLink(programPath, product::startMenuLinkPath(productName), programLook, &result);
    }
    if (choices.startMenu && ensureStartMenuFolder(productName)) {
        qDebug() << "unInstallPath：" << uninstallerPath;
        createLink(uninstallerPath, product::startMenuUninstallLinkPath(productName),
                   uninstallerLook, &result);
    }

    const QString autorun = product::autorunName(packageInfo.appName, productName);
    if (choices.autoRun) {
        // Recorded only when the value was really set. unregisterProduct leaves alone an autorun
        // value that its list does not name.
        if (platform::setAutorun(autorun.toStdWString(), systemPath(programPath), programLook)) {
            result.written << autorunItem(autorun);
        }
        qDebug() << "appName to" << QStringLiteral("开机自启动开启");
    } else {
        platform::removeAutorun(autorun.toStdWString());
        qDebug() << "appName to" << QStringLiteral("开机自启动关闭");
    }
    return result;
}

namespace {

// A menu cache that names no program's entry: its header and nothing else.
bool holdsNoEntry(const QString &cacheFile) {
    QFile file(cacheFile);
    // A large or unreadable file counts as holding entries, so in doubt the cache is kept.
    if (file.size() > 4096 || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        // Blank lines, "[...]" headers and "#" comments do not count as entries. A file of
        // "[Header]" and an empty line gives true; one more line such as "a=b" gives false.
        if (!line.isEmpty() && !line.startsWith('[') && !line.startsWith('#')) {
            return false;
        }
    }
    return true;
}

}  // namespace

void unregisterProduct(const QString &productName, const QString &exeName,
                       const QStringList &registered) {
    // Built before the first path or entry is looked up and held to the end of the function, so
    // that every step works in the places the installation used.
    const platform::ScopedInstallScope scope(registered.contains(allUsersItem())
                                                 ? platform::InstallScope::AllUsers
                                                 : platform::InstallScope::CurrentUser);
    const std::wstring name = productName.toStdWString();
    if (platform::hasUninstallEntry(name) && platform::clearUninstallEntry(name)) {
        qInfo().noquote() << "uninstall entry removed:" << productName;
    }
    // Only the product's own shortcuts, whatever else a record may name.
    QStringList shortcuts;
    for (const QString &link :
         {product::desktopLinkPath(productName), product::startMenuLinkPath(productName),
          product::startMenuUninstallLinkPath(productName)}) {
        shortcuts << QDir::toNativeSeparators(link);
    }
    QString menuCache;
    for (const QString &item : registered) {
        // The path follows the six characters of "cache ". It is only remembered here, because
        // whether the cache is empty can be judged only after the shortcuts are gone.
        if (item.startsWith(QLatin1String("cache "))) {
            menuCache = item.mid(6);
        } else if (shortcuts.contains(QDir::toNativeSeparators(item)) &&
                   platform::entryKind(systemPath(item)) == platform::EntryKind::File) {
            platform::unpinFromTaskbar(systemPath(item));
            if (QFile::remove(item)) {
                qInfo().noquote() << "shortcut removed:" << QDir::toNativeSeparators(item);
            }
        }
    }
    // The folder goes only when nothing else was put into it.
    QDir().rmdir(product::startMenuFolder(productName));
    // The autorun name and the icon names are derived from the executable, so without one they are
    // left alone. The autorun value also has to be in the record; the icons are removed without
    // asking it.
    if (!exeName.isEmpty()) {
        const QString autorun = product::autorunName(exeName, productName);
        if (registered.contains(autorunItem(autorun)) &&
            platform::removeAutorun(autorun.toStdWString())) {
            qInfo().noquote() << "autorun value removed:" << autorun;
        }
        platform::removeLinkIcon(product::programIconName(exeName, productName).toStdWString());
        platform::removeLinkIcon(product::uninstallerIconName(exeName, productName).toStdWString());
    }
    platform::menuEntriesChanged();
    // The recorded path must still be the system's own menu cache, so a record cannot lead to the
    // removal of another file. The check for entries comes after menuEntriesChanged and just
    // before the removal.
    if (!menuCache.isEmpty() &&
        QDir::toNativeSeparators(menuCache) ==
            QDir::toNativeSeparators(QString::fromStdWString(platform::menuCacheFile())) &&
        platform::entryKind(systemPath(menuCache)) == platform::EntryKind::File &&
        holdsNoEntry(menuCache) && QFile::remove(menuCache)) {
        qInfo().noquote() << "menu cache removed:" << menuCache;
    }
}

// Unlike unregisterProduct this consults no record and sets no scope: it acts in the scope in
// force and removes the autorun value whoever wrote it. Results are ignored, as a shortcut that
// was never made is no failure.
void removeProductShortcuts(const QString &productName, const QString &exeName) {
    QFile::remove(product::desktopLinkPath(productName));
    QFile::remove(product::startMenuLinkPath(productName));
    QFile::remove(product::startMenuUninstallLinkPath(productName));
    // The folder goes only when nothing else was put into it.
    QDir().rmdir(product::startMenuFolder(productName));
    if (!exeName.isEmpty()) {
        platform::removeAutorun(product::autorunName(exeName, productName).toStdWString());
        platform::removeLinkIcon(product::programIconName(exeName, productName).toStdWString());
        platform::removeLinkIcon(product::uninstallerIconName(exeName, productName).toStdWString());
    }
    platform::unpinFromTaskbar(systemPath(product::startMenuLinkPath(productName)));
}

// Changes nothing in the registration. *snapshot is assigned only at the end, so after false it
// keeps its old content, though copies already made stay in backupDir. The last part of backupDir
// must be "backup", because restoreRegistration accepts copies from a folder of that name only.
bool snapshotRegistration(const QString &productName, const QStringList &exeNames,
                          const QString &backupDir, QByteArray *snapshot) {
    // The product first: a snapshot without it (of an earlier installer) is
    // of the product "Orvexa股票".
    QByteArray text = line({"product", escapeField(productName)});
    // restoreRegistration searches for this line with a newline on both sides, so it must not be
    // the first line; the product line before it sees to that. No scope line means the current
    // user.
    if (platform::installScope() == platform::InstallScope::AllUsers) {
        text += line({"scope", "all-users"});
    }
    const std::wstring name = productName.toStdWString();
    if (platform::hasUninstallEntry(name)) {
        const platform::UninstallEntry entry = platform::readUninstallEntry(name);
        QByteArrayList fields{"entry", "present"};
        for (auto member : kEntryMembers) {
            fields << escapeField(QString::fromStdWString(entry.*member));
        }
        fields << QByteArray::number(entry.estimatedSizeKb)
               << QByteArray(entry.noModifyNoRepair ? "1" : "0");
        text += line(fields);
    } else {
        text += line({"entry", "absent"});
    }
    for (const QString &exe : exeNames) {
        if (exe.isEmpty()) {
            continue;
        }
        const QString autorun = product::autorunName(exe, productName);
        const platform::AutorunState state = platform::readAutorunState(autorun.toStdWString());
        // The executable name is stored and the value name is derived again on restoring. Base64
        // keeps tabs, newlines and other bytes in the data from breaking the line. An absent value
        // gets a line too, so that restoring takes away one added since.
        text += line({"autorun", escapeField(exe), state.present ? "present" : "absent",
                      QByteArray::fromStdString(state.data).toBase64()});
    }
    const QString folder = product::startMenuFolder(productName);
    // Only a missing folder is noted, which tells restoreRegistration to remove it again. For a
    // folder that was already there nothing is written.
    if (!QFileInfo::exists(folder)) {
        text += line({"folder", escapeField(folder), "absent"});
    }
    int copies = 0;
    for (const QString &file : registrationFiles(productName, exeNames)) {
        const platform::EntryKind kind = platform::entryKind(systemPath(file));
        if (kind == platform::EntryKind::Missing) {
            text += line({"file", escapeField(file), "absent"});
            continue;
        }
        if (kind != platform::EntryKind::File) {
            continue;  // not a shortcut of ours: left alone either way
        }
        // Copies are named by number, since files from different folders may share a name. Missing
        // files use up no number: present, missing, present gives "1", "absent", "2".
        const QString copy = backupDir + QStringLiteral("/%1").arg(++copies);
        // QFile::copy does not overwrite, so a file "1" left in backupDir from an earlier snapshot
        // makes this fail.
        if (!QDir().mkpath(backupDir) || !QFile::copy(file, copy)) {
            qDebug() << "cannot keep a copy of" << file;
            return false;
        }
        text += line({"file", escapeField(file), escapeField(copy)});
    }
    *snapshot = text;
    return true;
}

// Reads all lines first, then puts back files and autorun values, then the folder and the entry.
// After a failed step it goes on with the rest and returns false at the end, so as much as
// possible is restored.
bool restoreRegistration(const QByteArray &snapshot) {
    // Stands when the snapshot has no product line.
    QString productName = product::registryName();
    QStringList exeNames;
    QList<QList<QByteArray>> lines;
    // The registration is put back where it was made.
    const platform::ScopedInstallScope scope(snapshot.contains("\nscope\tall-users\n")
                                                 ? platform::InstallScope::AllUsers
                                                 : platform::InstallScope::CurrentUser);
    for (const QByteArray &raw : snapshot.split('\n')) {
        if (raw.isEmpty()) {
            continue;
        }
        lines << raw.split('\t');
        QString value;
        // The names are gathered in a pass of their own because the list of permitted files
        // depends on all of them.
        if (lines.last().first() == "autorun" && unescapeField(lines.last().value(1), &value)) {
            exeNames << value;
        } else if (lines.last().first() == "product" &&
                   unescapeField(lines.last().value(1), &value)) {
            productName = value;
        }
    }
    // A journal names no other product than one an installation may register.
    if (!product::nameProblem(productName).isNull()) {
        return false;
    }
    // Only the files a registration of these executables writes.
    const QStringList files = registrationFiles(productName, exeNames);
    const QSet<QString> allowed(files.begin(), files.end());
    bool restored = true;
    for (const QList<QByteArray> &fields : lines) {
        QString first;
        QString second;
        unescapeField(fields.value(1), &first);
        unescapeField(fields.value(2), &second);
        const QByteArray &kind = fields.first();
        // A file line whose path is not in the permitted set matches neither branch and is passed
        // over.
        if (kind == "file" && allowed.contains(first)) {
            if (fields.value(2) == "absent") {
                // The result is not checked, since a file that is already gone is the state
                // wanted.
                QFile::remove(first);
                continue;
            }
            // Checked before the present file is removed, so a missing copy leaves the current
            // shortcut or icon in place.
            if (QFileInfo(second).dir().dirName() != QLatin1String("backup") ||
                !QFileInfo(second).isFile()) {
                restored = false;
                continue;
            }
            QDir().mkpath(QFileInfo(first).absolutePath());
            // QFile::copy refuses an existing target, so the present file has to go first.
            QFile::remove(first);
            if (!QFile::copy(second, first)) {
                qDebug() << "cannot put back" << first;
                restored = false;
            }
        } else if (kind == "autorun") {
            platform::AutorunState state;
            state.present = fields.value(2) == "present";
            state.data = QByteArray::fromBase64(fields.value(3)).toStdString();
            // The call stands to the left of "&& restored" so that it runs even after an earlier
            // failure; the other way round it would be skipped. The entry below is handled the
            // same way.
            restored = platform::restoreAutorunState(
                           product::autorunName(first, productName).toStdWString(), state) &&
                       restored;
        }
    }
    // The folder after its files, the entry last: it names the installation.
    for (const QList<QByteArray> &fields : lines) {
        QString first;
        unescapeField(fields.value(1), &first);
        // The folder must be the one derived from the product name, and rmdir removes it only when
        // empty, so files put there by others keep it.
        if (fields.first() == "folder" && first == product::startMenuFolder(productName)) {
            QDir().rmdir(first);
        } else if (fields.first() == "entry") {
            const std::wstring name = productName.toStdWString();
            if (fields.value(1) != "present") {
                restored = platform::clearUninstallEntry(name) && restored;
                continue;
            }
            platform::UninstallEntry entry;
            for (int i = 0; i < kEntryMemberCount; ++i) {
                QString value;
                // Field 0 is "entry" and field 1 "present", so the texts are fields 2 to 11, the
                // size is 12 and the flag 13. value() gives an empty array past the end, so a
                // shorter line leaves the size 0 and the flag false.
                unescapeField(fields.value(2 + i), &value);
                entry.*kEntryMembers[i] = value.toStdWString();
            }
            entry.estimatedSizeKb = fields.value(2 + kEntryMemberCount).toUInt();
            entry.noModifyNoRepair = fields.value(3 + kEntryMemberCount) == "1";
            restored = platform::writeUninstallEntry(name, entry) && restored;
        }
    }
    // Told once, after all files are back in place, and also when some step failed.
    platform::menuEntriesChanged();
    return restored;
}

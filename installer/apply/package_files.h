#pragma once

// The package's files for one run: the package opened once, read-only, for
// the whole run; its archive read in place (behind the program, where the
// trailer says) and checked before anything on the system changes, and later
// unpacked from there into the staging folder. Nothing of the package is
// copied into the temporary folder, which may be far smaller than the
// package.

#include <QFile>
#include <QSet>
#include <QString>

#include "installer/apply/install_observer.h"
#include "installer/package/archive_extractor.h"
#include "installer/package/config_info.h"
#include "installer/state/work_folder.h"

class PackageFiles {
public:
    // Makes the run's work folder (its lock only) in the temporary folder,
    // removes what killed runs left there, beside target and beside
    // previousDir (when given), then opens the package, reads its trailer
    // (reported to observer), checks that its product name can be used (see
    // product::nameProblem) and checks the archive. False after reporting
    // the failure.
    bool prepare(const QString &packagePath, const QString &target, const QString &previousDir,
                 InstallObserver *observer);

    // Removes what killed runs left beside dir and in its record folder.
    static void removeLeftoversOf(const QString &dir);

    // Unpacks the archive into stagingDir, reporting progress from `from` to
    // `to` and asking observer whether to cancel before each entry. The
    // files named in `skipped` (relative) are left out. On failure returns
    // the reason (installfailure::kCancelled when cancelled).
    QString unpack(const QString &stagingDir, InstallObserver *observer, double from, double to,
                   const QSet<QString> &skipped = {});
    // The files, relative, made executable whatever the archive says: the
    // main program and the uninstaller.
    QStringList alwaysExecutable() const;
    // Where and why the last unpack failed to write.
    FailureCause unpackFailureCause() const { return failureCause; }

    // Writes the installer program the package carries (the bytes before its
    // archive) to path as an executable file: the installation's maintenance
    // copy. False when the package holds no program or the file cannot be
    // written. Only while the package is open.
    bool writeProgramImage(const QString &path);
    // Closes the package once the archive is unpacked.
    void removeTemporaryFiles();

    // Whether the package file can be installed from: opened, its trailer
    // read, its archive's entry list checked; nothing is written. On failure
    // returns the reason, as prepare would report it. info receives what the
    // trailer says as far as it was read.
    static QString check(const QString &packagePath, ConfigInfo *info = nullptr);

    const ConfigInfo &info() const { return packageInfo; }
    const ArchiveExtractor::Summary &summary() const { return archiveSummary; }

private:
    QString openArchive(const QString &packagePath, InstallObserver *observer);

    WorkFolder work;
    QFile package;
    QString archiveName;  // names the open package file, see platform/open_file.h
    qint64 zipOffset = 0;
    qint64 zipSize = 0;
    ConfigInfo packageInfo;
    ArchiveExtractor::Summary archiveSummary;
    FailureCause failureCause;
};

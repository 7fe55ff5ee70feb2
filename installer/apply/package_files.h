#pragma once

// The package's files for one run: the package copied into a work folder of
// the run's own, its archive written beside it and checked before anything
// on the system changes, and later unpacked into the staging folder.

#include <QString>
#include <QTemporaryFile>

#include "installer/apply/install_observer.h"
#include "installer/package/archive_extractor.h"
#include "installer/package/config_info.h"
#include "installer/state/work_folder.h"

class PackageFiles {
public:
    // Makes the run's work folder in the temporary folder, removes what
    // killed runs left there, beside target and beside previousDir (when
    // given), then copies the package, reads its trailer (reported to
    // observer), writes and checks the archive. False after reporting the
    // failure.
    bool prepare(const QString &packagePath, const QString &target, const QString &previousDir,
                 InstallObserver *observer);

    // Unpacks the archive into stagingDir with progress. On failure returns
    // the reason.
    QString unpack(const QString &stagingDir, InstallObserver *observer) const;

    // Removing the temporary files frees a good part of the page cache,
    // which takes time: it is done once the archive is unpacked.
    void removeTemporaryFiles();

    const ConfigInfo &info() const { return packageInfo; }
    const ArchiveExtractor::Summary &summary() const { return archiveSummary; }

private:
    QString copyArchive(const QString &packagePath, InstallObserver *observer);

    WorkFolder work;
    QString copyPath;
    QTemporaryFile archive;
    ConfigInfo packageInfo;
    ArchiveExtractor::Summary archiveSummary;
};

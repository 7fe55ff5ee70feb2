#pragma once

// What an installation will change, decided before anything changes: where
// each package file goes (placed, replacing a file of the previous
// installation, or left out) and what is removed once the new installation
// has committed.

#include <QString>
#include <QStringList>
#include <QVector>

#include "installer/apply/file_placement.h"
#include "installer/apply/install_observer.h"
#include "installer/package/archive_extractor.h"
#include "installer/state/install_journal.h"
#include "installer/state/installed_state.h"

struct InstallPlan {
    QString target;
    PlacementPlan placement;
    // Removals journaled with the commit and carried out after it: what the
    // previous installation here or in the registered folder had that the
    // new one has not.
    QVector<InstallJournal::Step> removals;
};

// Plans installing the package (its summary) into the installed state's
// target. On a plan that cannot be carried out (a link or a file of the
// user's in the package's way, too little room on the disk for what the
// archive holds, a folder that cannot be written) returns false with
// *failure the reason, in the user's words, and *cause (when given) the path
// and the system's reason where they are known.
// alwaysExecutable: the package files made executable whatever the archive
// says (see PackageFiles::alwaysExecutable).
bool planInstall(const InstalledState &installed, const ArchiveExtractor::Summary &package,
                 const QStringList &alwaysExecutable, InstallPlan *plan, QString *failure,
                 FailureCause *cause = nullptr);

// The folders from the first missing one down to path itself.
QStringList missingFolders(const QString &path);

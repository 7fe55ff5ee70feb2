#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

#include "installer/state/install_journal.h"
#include "installer/state/install_record.h"
#include "installer/state/owned_paths.h"

// What a package puts into an installation folder, relative to it.
struct PackageContent {
    QStringList folders;  // parents first
    QVector<RecordedFile> files;
    // The mode a package file gets when unpacked, from its relative path and
    // (asked only when the mode depends on it) the first bytes of its
    // content. Unset: modes are not compared.
    std::function<QFile::Permissions(const QString &path, const std::function<QByteArray()> &head)>
        modeOf;
};

// How a package's files get into an installation folder that may hold the
// user's files, a previous installation, links and mounted file systems:
// one file at a time, each file of the previous installation set aside
// before its place is taken.
struct PlacementPlan {
    QStringList setAside;     // entries of the previous installation to move out first
    QStringList makeFolders;  // parents first
    QVector<RecordedFile> place;
    // Files the record says the installer wrote, untouched since, that hold
    // the package's content with the package's mode: left as they are (not
    // unpacked, not moved), only recorded again.
    QVector<RecordedFile> unchanged;
    // Their stamps as the plan found them (platform::stampText), for the new
    // record: nothing of the run touches them.
    QHash<QString, QString> unchangedStamps;
    // Files whose content is the user's (changed since the installer wrote
    // it, or never written by it) where the package has a file: moved into
    // keptFolder at the same relative path before the package's copy takes
    // their place.
    QStringList keep;
    QString keptFolder;           // relative; set when keep is not empty
    QStringList makeKeptFolders;  // keptFolder and the folders in it, parents first
    QStringList belowMounts;      // package files left out: a mounted file system is there
    QStringList ownedFolders;     // the folders the new record names
    // What the previous installation here had that the new one has not:
    // deleted after the commit (a file only while it is unchanged).
    QVector<RecordedFile> removeAfter;
    QStringList removeFoldersAfter;  // deepest first, each only when empty
    // A path that stops the installation: a link, or an entry of the user's
    // where the package needs the other kind. Empty when there is none.
    QString conflict;
};

// record: the installation folder's record (null when it has none).
// legacy: the folder is the registered previous installation of an
// installer that kept no record; its folders count as the installer's.
// A file at a package's path is replaced like one of ours when it is what
// the record says the installer wrote there, or the package's own file byte
// for byte (size and CRC-32); any other file there is kept (see keep).
// keptFolder: the name the kept files' folder gets when no entry has it.
PlacementPlan planPlacement(InstallRoot &root, const PackageContent &package,
                            const InstallRecord *record, bool legacy,
                            const QString &keptFolder = QString());

// Carries the plan out: every step written to the journal first, then made.
// staging holds the unpacked package (the same relative paths), aside
// receives what is set aside. False when a step fails; the journal then
// holds what was done, for rollBack(). Folders made take the modes their
// staged counterparts have; folders that existed keep theirs.
// beforeEach, when given, is called before each move or folder made with
// "keep", "set-aside", "make-folder" or "place" (tests stop a run there).
// A file another program holds open (Windows) is tried again for a few
// seconds; when it stays held, *inUse (when given) names it.
// A folder the plan makes whose parent is there goes in whole, in one move
// from staging ("place" is reached once for it). placed, when given, is
// told how many files each move brought into place.
bool carryOutPlacement(const PlacementPlan &plan, const QString &root, const QString &staging,
                       const QString &aside, InstallJournal *journal,
                       const std::function<void(const char *)> &beforeEach = {},
                       QString *inUse = nullptr, const std::function<void(int files)> &placed = {});

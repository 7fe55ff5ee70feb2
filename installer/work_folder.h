#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// Write-then-swap installation into a directory. The new tree is written into
// a staging folder beside the target, on the same file system, and replaces
// the target with renames only once it is complete:
//
//   create()     staging folder "<parent>/.<name>.orvexa-new-XXXXXX"
//   ...          the caller fills path()
//   swapIn()     the old target (if any) is set aside as
//                "<parent>/.<name>.orvexa-old-XXXXXX", the staging folder is
//                renamed to the target; when that rename fails the old one is
//                put back
//   carryOver()  entries of the old target that are to stay move across
//   finish()     the set-aside folder is deleted
//
// Staging and set-aside folders carry a marker file; together with their
// names it is what lets a later run recognise the leftovers of a run that was
// killed (removeLeftoversBeside). Until swapIn() the target is never touched;
// the destructor deletes an unswapped staging folder with the parents
// create() made.
class StagingArea {
public:
    enum class Result { Ok, TargetNotADirectory, CannotCreate };
    // What carryOver keeps of the old target: the entries that a removal of
    // the previous installation keeps (hidden and system entries, at any
    // depth), or every entry the new tree does not have.
    enum class Keep { WhatRemovalKeeps, EverythingNotReplaced };

    StagingArea() = default;
    ~StagingArea();
    StagingArea(const StagingArea &) = delete;
    StagingArea &operator=(const StagingArea &) = delete;

    // targetDir: absolute, "/" separators. Creates missing parents and the
    // staging folder (with the mode a new directory gets). ownerLock: the
    // running installation's lock file (WorkFolder::lockPath), which keeps
    // other runs from taking the folders for leftovers while it runs.
    Result create(const QString &targetDir, const QString &ownerLock);
    QString path() const { return stagingDir; }
    QString target() const { return targetDir; }

    // Deletes the staging folder and the parents create() made.
    void discard();

    // Puts the staging folder in the target's place. False when it cannot;
    // the old target is then where it was, and the staging folder still
    // exists.
    bool swapIn();
    // After swapIn(): moves entries of the old target that the new tree does
    // not have into it (where the new tree has the same file, the new one
    // stays).
    void carryOver(Keep keep);
    // After swapIn(): deletes the set-aside old target.
    void finish();

private:
    QString targetDir;
    QString stagingDir;
    QString setAsideDir;
    QString firstCreatedParent;
    QString owner;
};

// Deletes or restores what killed runs left beside targetDir: staging
// folders are deleted; a set-aside folder is put back when nothing took the
// place it came from, otherwise deleted. Only folders whose name and marker
// file are both ours are touched, and only when the run that made them is
// not running any more.
void removeLeftoversBeside(const QString &targetDir);

// A work folder in the temporary folder for one run's temporary files, named
// "orvexa_setup-XXXXXX", marked as ours and holding the run's lock file
// ("run.lock") for as long as the run lives. Deleted by the destructor.
class WorkFolder {
public:
    WorkFolder() = default;
    ~WorkFolder();
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    bool create(const QString &tempDir);
    QString path() const { return dir; }
    QString lockPath() const;

private:
    QString dir;
    std::unique_ptr<QLockFile> lock;
};

// Deletes the work folders of runs that are no longer running in tempDir.
void removeLeftoverWorkFolders(const QString &tempDir);

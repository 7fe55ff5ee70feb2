#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// What runs of an earlier installer version that were killed left beside
// targetDir, which swapped whole folders: their staging folders (the
// unpacked package only) are deleted; a set-aside folder, which holds the
// user's files, is put back when its place is free and otherwise left where
// it is. Only folders whose name and marker file are both that version's
// are touched, and only when the run that made them is not running any more.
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

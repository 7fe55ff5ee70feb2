#pragma once

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

#include "platform/file_stamp.h"

// Places inside an installation folder as the installer may touch them. A
// path counts as inside only when every folder on the way down from the
// installation folder is a real folder (not a link, junction or mount
// point) on the installation folder's own file system: a link or a file
// system mounted inside belongs to the user, and nothing below it is ever
// written, replaced or deleted.
class InstallRoot {
public:
    enum class Place {
        Missing,          // nothing there; the folders on the way are plain or missing
        File,             // a regular file
        Directory,        // a real folder on the root's file system
        Link,             // a link (or junction) itself
        OtherFileSystem,  // a mount point, or anything below one
        BlockedByLink,    // a link on the way down
        BlockedByFile,    // a file (or something else) where a folder should be
        Other,            // a device, a pipe, ...
    };

    // dir: absolute, "/" separators, links resolved where it exists.
    explicit InstallRoot(const QString &dir);

    QString path() const { return root; }
    QString absolute(const QString &relative) const;
    bool exists() const { return fileSystem.has_value(); }

    // What is at `relative` ("" for the folder itself). Folders found plain
    // on the way are remembered; call refresh() after the tree's folders
    // changed (the folder itself made, a folder set aside).
    Place inspect(const QString &relative);
    // inspect for a path where a file is expected: a regular file's stamp
    // (taken instead of a separate look) goes into *stamp; otherwise *stamp
    // is left invalid.
    Place inspectFile(const QString &relative, platform::FileStamp *stamp);
    void refresh();

private:
    QString root;
    std::optional<std::uint64_t> fileSystem;
    QHash<QString, Place> known;
};

// Deletes a folder that is the installer's own (a staging or set-aside
// folder, a run's work folder) with everything in it. A link inside is
// removed as a link, never followed; a file system mounted inside is never
// entered (what lies there stays, with the folders that lead to it). True
// when the folder is gone.
bool removeOwnTree(const QString &path);

// Changes below an installation folder root (absolute, "/" separators),
// relative paths, made through the folder's handle: a folder on the way that
// is a link, a junction or another mount is never entered, and the change
// fails instead.
enum class MoveResult { Moved, TargetExists, Failed };
MoveResult moveBelow(const QString &root, const QString &from, const QString &to);
bool removeFileBelow(const QString &root, const QString &relative);
bool removeFolderBelow(const QString &root, const QString &relative);  // only an empty one
// Makes the missing folders of relative, from the top.
bool makeFoldersBelow(const QString &root, const QString &relative);

// The path in the form the platform layer takes.
std::wstring systemPath(const QString &path);

// The identity of the entry at path as text (platform::entryIdentity): a
// folder replaced by another of the same name has another.
QString entryIdentityOf(const QString &path);

// Whether dir is path or a folder above it, by name ("/" separators).
bool isSameOrAbove(const QString &dir, const QString &path);

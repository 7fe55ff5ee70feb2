#pragma once

#include <QString>

// Removes a directory with its visible content, then every parent that is
// left empty. True when the directory is gone (or never existed); false for an
// empty path. Hidden and system entries are kept, so a directory holding them
// stays. Symbolic links are removed as links, never followed.
//
// A filesystem root, the user's home folder and any folder containing it are
// never removed: such a path is logged and false is returned.
bool removeDir(const QString &path);

// True for a path that removeDir refuses: a root, the home folder or one of
// its ancestors (compared after resolving links).
bool isProtectedDir(const QString &path);

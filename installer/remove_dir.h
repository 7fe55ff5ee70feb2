#pragma once

#include <QString>

// Removes a directory with its visible content, then every parent that is
// left empty. True when the directory is gone (or never existed); false for an
// empty path. Hidden and system entries are kept, so a directory holding them
// stays. Links are removed as links, never followed, also when the path
// itself is one (with or without a trailing separator).
//
// Roots and the standard folders (home, desktop, documents, downloads, the
// XDG folders, the temporary folder, ...) are never removed, nor is any folder
// above one of them: such a path is logged and false is returned, and the
// removal of emptied parents stops below them.
bool removeDir(const QString &path);

// True for a path that removeDir refuses: a root, a standard folder or one of
// their ancestors (compared as written and after resolving links).
bool isProtectedDir(const QString &path);

#pragma once

#include <QString>

// True for a folder the installer never removes, however empty it is: a
// root, the user's home, a standard folder (desktop, documents, downloads,
// the XDG folders, the temporary folder, ...) or one of their ancestors,
// compared as written and after resolving links.
bool isProtectedDir(const QString &path);

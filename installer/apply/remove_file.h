#pragma once

#include <QString>

// Deletes a file or a link (never what a link points at). A file without
// write permission is made writable first: on Windows that permission is the
// read-only attribute, which blocks deletion, and a package may carry files
// without write permission. True when the file is gone.
bool removeFile(const QString &path);

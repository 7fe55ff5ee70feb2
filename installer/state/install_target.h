#pragma once

#include <QString>
#include <QStringList>

// Folders that are surely a mistake as an installation folder: the root of a
// drive or file system, the system's own folders, the user's own folders
// (home, desktop, documents, ...) and every folder above them, the
// temporary folder. Installing into a folder below them is fine.

// Why dir cannot be the installation folder, in English for the log and the
// command line; empty when it can. dir: absolute. Compared as given and
// with links resolved.
QString installTargetProblem(const QString &dir);

// The same against the given folders, for checks that must not depend on
// the machine's own.
QString installTargetProblem(const QString &dir, const QStringList &systemFolders,
                             const QStringList &userFolders);

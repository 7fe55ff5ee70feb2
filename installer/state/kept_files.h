#pragma once

#include <QDateTime>
#include <QString>

// Where an installation keeps content of the user's that a package file
// takes the place of (an edited file the new version ships again, a file of
// the user's at a package's path): a folder of its own inside the
// installation folder, named by the date and time of the run, holding the
// kept files at their relative paths. The record never names it: no later
// run and no uninstall removes it.
QString keptFolderName(const QDateTime &when, int attempt = 0);  // "已保留的文件-2026-12-18-012345"
bool isKeptFolderName(const QString &name);

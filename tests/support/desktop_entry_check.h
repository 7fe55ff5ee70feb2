#pragma once

#include <QMap>
#include <QString>

namespace testsupport {

// The keys and raw values of a desktop entry's [Desktop Entry] group; empty
// when the file cannot be read.
QMap<QString, QString> readDesktopEntry(const QString &path);

// What desktop-file-validate says about the file: empty when it accepts it,
// its output (or why it could not run) otherwise.
QString desktopFileProblems(const QString &path);

}  // namespace testsupport

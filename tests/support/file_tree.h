#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testsupport {

// Every file below dir (hidden ones included), relative to dir, sorted.
QStringList filesBelow(const QString &dir);

// The whole content of the file at path, or "<missing>" when it cannot be
// opened, so that a comparison shows what went wrong.
QByteArray readAll(const QString &path);

// Every entry below dir (hidden ones included, links not followed) with its
// kind and a hash of its content, sorted: a fingerprint of a folder.
QStringList treeOf(const QString &dir);

}  // namespace testsupport

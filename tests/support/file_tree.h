#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace testsupport {

// Writes data to the file at path, making the folders on its way; with
// executable, everyone may run it. A fixture that cannot be written ends the
// test program: nothing after it would mean anything.
void writeFile(const QString &path, const QByteArray &data, bool executable = false);

// Every file below dir (hidden ones included), relative to dir, sorted.
QStringList filesBelow(const QString &dir);

// The whole content of the file at path, or "<missing>" when it cannot be
// opened, so that a comparison shows what went wrong.
QByteArray readAll(const QString &path);

// Every entry below dir (hidden ones included, links not followed) with its
// kind and a hash of its content, sorted: a fingerprint of a folder.
QStringList treeOf(const QString &dir);

// treeOf with each entry's mode, owner and group, and a first line for dir
// itself with its identity (device and inode), mode, owner and group. Paths
// for which skip returns true are left out (with what lies below them).
QStringList ownershipOf(const QString &dir,
                        const std::function<bool(const QString &relative)> &skip = {});

}  // namespace testsupport

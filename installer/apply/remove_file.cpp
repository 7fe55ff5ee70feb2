/*
 * Tries a plain deletion first and changes permissions only when that fails for an existing,
 * unwritable file that is no link.
 */
#include "installer/apply/remove_file.h"

#include <QFile>
#include <QFileInfo>

bool removeFile(const QString &path) {
    if (QFile::remove(path)) {
        return true;
    }
    const QFileInfo info(path);
    if (info.isSymLink() || !info.exists() || info.isWritable()) {
        return false;
    }
    QFile::setPermissions(path, info.permissions() | QFile::WriteOwner | QFile::WriteUser);
    return QFile::remove(path);
}

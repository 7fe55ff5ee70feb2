#pragma once

#include <QString>

class QTextStream;

// Prints what a package holds, read the way the installer reads it: the
// trailer's seven texts, zipSize, zipOffset and the archive's entries
// (permissions, size, name). Returns false with *error set when the package
// or its archive cannot be read.
bool inspectPackage(const QString &path, QTextStream &out, QString *error);

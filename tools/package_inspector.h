#pragma once

#include <QString>

class QTextStream;

// Prints what a package holds, read the way the installer reads it: the
// trailer's seven texts, zipSize, zipOffset and the archive's entries
// (permissions, size, name). Returns false with *error set when the package
// or its archive cannot be read.
bool inspectPackage(const QString &path, QTextStream &out, QString *error);

// Checks a package the way a careful installer would before trusting it: the
// trailer, the eight zero bytes before the archive, the trailer standing
// right behind the archive (anything after it, such as a signature, is
// reported), and every entry of the archive read in full against its size
// and CRC-32. Prints what it checked; false with *error naming the first
// fault.
bool verifyPackage(const QString &path, QTextStream &out, QString *error);

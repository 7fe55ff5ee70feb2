#pragma once

#include <QByteArray>
#include <QString>

#include "installer/config_info.h"

class QIODevice;

// The trailer that ends a package: the marker, the seven texts in trailer
// order (64-bit length, UTF-8 bytes) and the archive's size and offset.
QByteArray packageTrailer(const ConfigInfo &info, qint64 zipSize, qint64 zipOffset);

// Writes a ZIP archive of everything inside folder to device (open for
// writing, positioned where the archive starts). Entry names are relative to
// the folder with "/" separators and flagged as UTF-8; folders become entries
// ending in "/"; files keep their permissions and modification times.
// Returns the number of entries, or -1 with *error set.
int writeFolderArchive(const QString &folder, QIODevice *device, QString *error);

struct PackageInput {
    QString imagePath;   // the installer program image
    QString folder;      // the product's files
    ConfigInfo info;     // the seven product texts
    QString outputPath;  // the package to write (replaced only when complete)
};

struct PackageSummary {
    qint64 zipOffset = 0;
    qint64 zipSize = 0;
    int entries = 0;
    qint64 trailerSize = 0;
};

// Writes the package: image, eight zero bytes, archive, trailer. On failure the
// output file is left as it was and *error says why.
bool writePackage(const PackageInput &input, PackageSummary *summary, QString *error);

#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

#include "installer/package/config_info.h"

class QIODevice;

// The trailer that ends a package: the marker, the seven texts in trailer
// order (64-bit length, UTF-8 bytes) and the archive's size and offset.
QByteArray packageTrailer(const ConfigInfo &info, qint64 zipSize, qint64 zipOffset);

// What the archive writer tells its caller while it works. Both may be left
// empty; they are called on the caller's thread.
struct PackObserver {
    // After each file: files stored so far and in all, their bytes (unpacked).
    std::function<void(int filesDone, int filesTotal, qint64 bytesDone, qint64 bytesTotal)>
        progress;
    // Something in the folder that is left out (FIFOs, sockets, devices).
    std::function<void(const QString &message)> warning;
};

// Writes a ZIP archive of everything inside folder to device (open for
// writing, positioned where the archive starts). Entry names are relative to
// the folder with "/" separators and flagged as UTF-8; folders become entries
// ending in "/"; files keep their permissions and modification times. Files
// are deflated with libdeflate at its strongest level, several at a time;
// data that deflate cannot shrink is stored. FIFOs, sockets and devices are
// skipped with a warning. A link to a file is stored as the file it points
// to; a link to a folder is refused unless followLinks, which stores the
// folder's content under the link's name (a link to a folder that holds it is
// refused all the same). Returns the number of entries, or -1 with *error set
// (naming the file that could not be read).
int writeFolderArchive(const QString &folder, QIODevice *device, QString *error,
                       const PackObserver &observer = {}, bool followLinks = false);

struct PackageInput {
    QString imagePath;   // the installer program image
    QString folder;      // the product's files
    ConfigInfo info;     // the seven product texts
    QString outputPath;  // the package to write (replaced only when complete)
    PackObserver observer = {};
    bool followLinks = false;  // pack what links to folders point to
};

struct PackageSummary {
    qint64 zipOffset = 0;
    qint64 zipSize = 0;
    int entries = 0;
    qint64 trailerSize = 0;
};

// Writes the package: image, eight zero bytes, archive, trailer. On failure the
// output file is left as it was and *error says why; an output folder that
// cannot be written is found before anything is compressed.
bool writePackage(const PackageInput &input, PackageSummary *summary, QString *error);

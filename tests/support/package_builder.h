#pragma once

#include <QByteArray>
#include <QString>

#include "installer/package/config_info.h"

namespace testsupport {

// The example product's seven texts.
ConfigInfo exampleInfo();

// Writes a package in the installer's layout: image, eight zero bytes, the
// ZIP file at zipPath unchanged, the trailer for info.
bool writePackageFromZip(const QString &packagePath, const QByteArray &image,
                         const QString &zipPath, const ConfigInfo &info);

}  // namespace testsupport

/*
 * Supplies fixed product texts and joins an image, a ZIP file and a trailer into one package file.
 */
#include "support/package_builder.h"

#include <QFile>

#include "tools/package_writer.h"

namespace testsupport {

ConfigInfo exampleInfo() {
    ConfigInfo info;
    info.appChineseName = QStringLiteral("Orvexa股票");
    info.appName = QStringLiteral("orvexa.exe");
    info.setupName = QStringLiteral("orvexa_setup.exe");
    info.version = QStringLiteral("1.0.0");
    info.publisher = QStringLiteral("Orvexa信息技术有限公司");
    info.installIcon = QStringLiteral("install.ico");
    info.unInstallIcon = QStringLiteral("unInstall.ico");
    return info;
}

bool writePackageFromZip(const QString &packagePath, const QByteArray &image,
                         const QString &zipPath, const ConfigInfo &info) {
    QFile zip(zipPath);
    QFile out(packagePath);
    // The ZIP file is opened first, so when it is missing an existing package is not truncated.
    if (!zip.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const QByteArray archive = zip.readAll();
    // Where the archive begins: after the image and the eight zero bytes, so a 100-byte image
    // gives 108. The trailer records this together with the archive size.
    const qint64 offset = image.size() + 8;
    out.write(image);
    out.write(QByteArray(8, '\0'));
    out.write(archive);
    out.write(packageTrailer(info, archive.size(), offset));
    return out.error() == QFile::NoError;
}

}  // namespace testsupport

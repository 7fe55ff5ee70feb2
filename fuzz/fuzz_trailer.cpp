// The package trailer reader on arbitrary file tails: the input is what
// follows a small program image in a package file. Whatever the bytes, the
// reader must not crash, hang or allocate without bound, and when it accepts a
// trailer, the archive it names must lie inside the file, before the trailer.
// The reading helpers also run on the raw bytes as a sequential device.

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "installer/package/package_reader.h"

namespace {

// A device that can only be read front to back, like a pipe.
class SequentialBuffer : public QBuffer {
public:
    using QBuffer::QBuffer;
    bool isSequential() const override { return true; }
};

constexpr int kImageSize = 64;

QString packagePath() {
    static QTemporaryDir dir;
    static const QString path = dir.path() + QStringLiteral("/package.exe");
    return path;
}

void checkTrailer(const QByteArray &bytes) {
    QFile out(packagePath());
    fuzz::check(out.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the package");
    out.write(QByteArray(kImageSize, 'I'));
    out.write(bytes);
    out.close();

    QFile file(packagePath());
    fuzz::check(openForReading(file), "cannot open the package");
    ConfigInfo info;
    info.appName = QStringLiteral("untouched");
    qint64 zipSize = -7;
    qint64 zipOffset = -7;
    if (!readPackageTrailer(file, &info, &zipSize, &zipOffset)) {
        fuzz::check(info.appName == QLatin1String("untouched") && zipSize == -7 && zipOffset == -7,
                    "a refused trailer changed the results");
        return;
    }
    const qint64 marker = findMagic(file, packageMagic());
    fuzz::check(marker >= 0, "a trailer was accepted without a marker");
    fuzz::check(zipSize >= 0 && zipOffset >= 0 && zipOffset + zipSize <= marker,
                "the accepted archive lies outside the file or overlaps the trailer");
    fuzz::check(file.pos() == zipOffset, "the file is not positioned at the archive");
    bool ok = false;
    const QByteArray archive = readBytes(file, zipSize, &ok);
    fuzz::check(ok && archive.size() == zipSize, "the accepted archive cannot be read");
}

// The helpers on the raw bytes, as a pipe: every count is forged here.
void checkHelpers(const QByteArray &bytes) {
    SequentialBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    for (;;) {
        bool ok = false;
        const qint64 before = device.pos();
        const QString text = readString(device, &ok);
        if (!ok) {
            break;
        }
        fuzz::check(device.pos() > before, "a successful read did not move on");
        fuzz::check(!text.contains(QChar(0)), "a text kept a zero character");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    checkTrailer(bytes);
    checkHelpers(bytes);
    return 0;
}

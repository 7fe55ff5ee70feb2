// config.xml parsing on arbitrary documents: whatever the bytes (entity
// declarations included), the reader must end without crashing, hanging or
// growing without bound, and say why when it stops early.

#include <QBuffer>

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "installer/package/config_file.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QBuffer device;
    device.setData(reinterpret_cast<const char *>(data), int(size));
    device.open(QIODevice::ReadOnly);
    ConfigInfo info;
    QString error;
    const bool complete = readConfigXml(device, &info, &error);
    fuzz::check(complete || !error.isEmpty(), "an incomplete read gave no reason");
    return 0;
}

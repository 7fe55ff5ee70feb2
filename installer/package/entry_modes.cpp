/*
 * Turns the attributes stored with an archive entry into the Qt permissions its unpacked file or
 * directory gets. The mode that unixModeOf extracts goes into fileMode or directoryMode, which
 * work on plain Unix bits and convert them last, through fromUnixBits. Nothing here touches the
 * disk or keeps state.
 */
#include "installer/package/entry_modes.h"

namespace entrymodes {

namespace {

constexpr quint32 kGroupWorldWrite = 0022;
constexpr quint32 kOwnerRead = 0400;
constexpr quint32 kOwnerAll = 0700;
constexpr quint32 kAllExecute = 0111;

}  // namespace

quint32 unixModeOf(quint32 externalAttributes) {
    return externalAttributes >> 16;
}

bool looksExecutable(const QByteArray &head) {
    return head.startsWith(
               "\x7f"
               "ELF") ||
           head.startsWith("#!");
}

QFile::Permissions fileMode(quint32 archiveMode, bool alwaysExecutable, bool contentLooksExecutable,
                            unsigned mask) {
    // Drops the file type, setuid, setgid and sticky bits: 0104755 becomes 0755.
    quint32 bits = archiveMode & 0777;
    // Tests the whole mode, not bits: 0100000 is a stored mode without permissions, so it takes no
    // default.
    if (archiveMode == 0) {
        bits = contentLooksExecutable ? 0777 : 0666;
    }
    if (alwaysExecutable) {
        bits |= kAllExecute;
    }
    bits = (bits & ~mask & ~kGroupWorldWrite) | kOwnerRead;
    // Needed again because the mask may have removed it: 0777 under mask 0177 leaves 0600, and
    // this makes it 0700.
    if (alwaysExecutable) {
        bits |= 0100;
    }
    return fromUnixBits(bits);
}

QFile::Permissions directoryMode(quint32 archiveMode, unsigned mask) {
    const quint32 bits = archiveMode == 0 ? 0777 : archiveMode & 0777;
    // The owner's bits are added after the mask, so 0555 under mask 0022 becomes 0755.
    return fromUnixBits((bits & ~mask & ~kGroupWorldWrite) | kOwnerAll);
}

QFile::Permissions fromUnixBits(quint32 bits) {
    QFile::Permissions permissions;
    if (bits & 0400)
        permissions |= QFile::ReadOwner | QFile::ReadUser;
    if (bits & 0200)
        permissions |= QFile::WriteOwner | QFile::WriteUser;
    if (bits & 0100)
        permissions |= QFile::ExeOwner | QFile::ExeUser;
    if (bits & 0040)
        permissions |= QFile::ReadGroup;
    if (bits & 0020)
        permissions |= QFile::WriteGroup;
    if (bits & 0010)
        permissions |= QFile::ExeGroup;
    if (bits & 0004)
        permissions |= QFile::ReadOther;
    if (bits & 0002)
        permissions |= QFile::WriteOther;
    if (bits & 0001)
        permissions |= QFile::ExeOther;
    return permissions;
}

}  // namespace entrymodes

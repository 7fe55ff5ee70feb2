#pragma once

#include <QByteArray>
#include <QFile>

// The modes given to what is unpacked. An archive's own modes are followed,
// except that nothing becomes group- or world-writable (the creation mask
// applies, and group and world write are always cleared), files stay
// readable by their owner and directories stay usable by their owner (so the
// installer and the uninstaller can replace and remove them).
namespace entrymodes {

// The Unix mode an archive stores for an entry (the high half of its
// external attributes), 0 when the tool that made it stored none (tools on
// Windows).
quint32 unixModeOf(quint32 externalAttributes);

// True when the first bytes of a file say it is a program: an ELF header or
// a "#!" script line.
bool looksExecutable(const QByteArray &head);

// The mode of an unpacked file. archiveMode: as unixModeOf gives it. A file
// without an archive mode is executable when its content looks so;
// `alwaysExecutable` makes it executable in any case (the main program, the
// uninstaller). mask: the creation mask.
QFile::Permissions fileMode(quint32 archiveMode, bool alwaysExecutable, bool contentLooksExecutable,
                            unsigned mask);

// The mode of an unpacked directory.
QFile::Permissions directoryMode(quint32 archiveMode, unsigned mask);

// Unix permission bits as Qt's permission flags (owner bits count for the
// user too).
QFile::Permissions fromUnixBits(quint32 bits);

}  // namespace entrymodes

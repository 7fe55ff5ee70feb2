#pragma once

#include <QString>

#include "installer/package/config_info.h"

class QIODevice;

// Reads the product texts from a config.xml document. The seven elements
// (AppChineseName, AppName, SetupName, Version, Publisher, InstallIcon,
// UnInstallIcon) are recognised wherever they stand, each holding plain text;
// all other elements are ignored and a repeated element leaves its last value.
// Reading stops at the first XML error (including a recognised element with
// child elements); the fields read so far keep their values. Returns whether
// the whole document was read; *error (if given) then describes the fault.
bool readConfigXml(QIODevice &device, ConfigInfo *info, QString *error = nullptr);

// Opens the file at path with openForReading (which logs a failure), reads it
// as above and logs "read configInfo " with the result. Returns whether the
// file was opened and read without error; *info stays untouched when it
// cannot be opened.
bool readConfigXmlFile(const QString &path, ConfigInfo *info, QString *error = nullptr);

#pragma once

#include <QStringList>

class QTextStream;

// The orvexa_pack command line: builds a package from a program image, a
// product folder and the seven product texts (options and/or a config.xml),
// or with --inspect prints what a package holds. arguments[0] is the program
// name. Returns the process exit code: 0 done, 1 failed, 2 bad usage.
int runPackCommand(const QStringList &arguments, QTextStream &out, QTextStream &err);

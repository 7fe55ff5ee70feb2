#pragma once

// app/: the installer's front ends. The entry point and command line, the
// unattended run, the wizard's controller, the log and the messages the
// wizard and the unattended run share; below them the procedure (apply/).

// The installer program: without arguments the wizard, as always; with them
// the command line decides (see command_line.h). The unattended mode, help,
// version and a bad command line run on a plain core application, so they
// need no display and no platform plugin. Returns the process exit code.
int runSetup(int argc, char *argv[]);

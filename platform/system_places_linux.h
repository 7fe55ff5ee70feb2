#pragma once

#include <QString>

// Linux: the machine-wide places of an all-users installation. Each can be
// moved by its environment variable (tests point them at private folders).
namespace platform {
namespace system_places {

// $ORVEXA_SETUP_SYSTEM_DIR when absolute, else /etc/orvexa_setup: the
// uninstall entries of all-users installations.
QString entryFolder();

// The first absolute folder of $XDG_DATA_DIRS, else /usr/local/share:
// applications/ and icons/hicolor/ for all users.
QString dataFolder();

// The first absolute folder of $XDG_CONFIG_DIRS, else /etc/xdg: autostart/
// for all users.
QString configFolder();

// The folders a run in the current scope writes entries and icons into.
QString configHome();          // $XDG_CONFIG_HOME, or configFolder() for all users
QString dataHome();            // $XDG_DATA_HOME, or dataFolder() for all users
QString applicationsFolder();  // dataHome()/applications

}  // namespace system_places
}  // namespace platform

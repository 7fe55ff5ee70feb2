#pragma once

// Whether the installer can open a window at all.
namespace platform {

// Windows: always true (every interactive session has a desktop). Linux:
// true when QT_QPA_PLATFORM names a platform plugin other than X11's, or when
// DISPLAY names an X server that accepts this client (a local display's
// socket answers, and a connection through libxcb is accepted, as Qt's will
// have to be). Without a display, opening a window would end the program
// with Qt's fatal error.
bool hasDisplay();

}  // namespace platform

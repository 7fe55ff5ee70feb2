#pragma once

// Family name the form's style sheets and licence ask for.
inline constexpr char kInstallerFontFamily[] = "Microsoft YaHei";

// Makes the installer's window usable in a program: registers the embedded
// pictures (a resource bundle in a static library is otherwise dropped by the
// linker) and, where the form's font family is not installed, maps it to a
// CJK family that is, so that Chinese and Latin text share one font; wraps the
// application's style so that focus frames appear only once the keyboard is
// used (FocusCueStyle). Call it once after the application object exists and
// before the window is built.
void initInstallerUi();

#pragma once
// Desktop entries and their icons, as the Linux half of the platform layer
// writes them (freedesktop Desktop Entry and Icon Theme specifications).

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {
namespace desktop_entry {

// One launcher: the shown name, the program (started in its own folder with
// the arguments given) and the icon theme name ("" for no Icon key).
struct Launcher {
    QString name;
    QString program;
    QString iconName;
    QStringList arguments;
};

// The program (or one argument) as one argument of an Exec value: in double quotes, with
// '"', '`', '$' and '\' escaped by a backslash and '%' doubled.
QString quoteExecArgument(const QString &arg);

// A string value with the escapes of the format: "\\", "\n", "\t", "\r".
QString escapeValue(const QString &value);
QString unescapeValue(const QString &value);

// The Categories line of the product's menu entries: the main category
// Office, and Finance within it.
inline const QByteArray kMenuCategoriesLine = QByteArrayLiteral("Categories=Office;Finance;\n");

// The entry's text. extraLines (each ending in "\n") follow the standard keys.
QByteArray entryText(const Launcher &launcher, const QByteArray &extraLines = {});

// Writes text to path as one whole file with the given permissions (0644 or
// 0755). Fails when path exists already and replace is false.
bool writeEntry(const QString &path, const QByteArray &text, bool executable, bool replace);

// Reads the .ico at icoPath with Qt's image reader, takes its largest picture
// and writes it as a PNG under $XDG_DATA_HOME/icons/hicolor/<n>x<n>/apps/
// <iconName>.png, n being the largest standard size not above the picture
// (at least 16). True when the icon was written.
bool installIcon(const QString &icoPath, const QString &iconName);

// Removes <iconName>.png from every standard size folder of the user's
// hicolor theme.
void removeIcon(const QString &iconName);

// The user's icon file for iconName at size n.
QString iconPath(const QString &iconName, int size);

// The icon files for iconName at every standard size (none for a name that
// is not plain).
QStringList iconPaths(const QString &iconName);

// True for a name that can stand in a file name: not empty, no "/", not "."
// or "..", no NUL.
bool isPlainName(const QString &name);

}  // namespace desktop_entry
}  // namespace platform

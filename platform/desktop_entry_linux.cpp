/*
 * Builds the text of desktop entries, writes it to disk and installs icons in the user's hicolor
 * theme. entryText quotes each Exec argument and then escapes the joined value, because a reader
 * undoes these layers in the opposite order. writeEntry and installIcon write through QSaveFile,
 * so a file appears under its final name only when complete. isPlainName keeps installIcon,
 * iconPaths and, through the latter, removeIcon from using names that lead out of the icon folder.
 */
#include "platform/desktop_entry_linux.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>

#include "platform/system_places_linux.h"

namespace platform {
namespace desktop_entry {
namespace {

// The size folders of the hicolor theme (its index.theme on Debian 12).
constexpr int kThemeSizes[] = {16, 22, 24, 32, 36, 48, 64, 72, 96, 128, 192, 256, 512};

// Relies on the table being in ascending order: the last size that fits wins. 100 gives 96, 300
// gives 256, and 10 falls back to 16.
int themeSizeFor(int pictureSize) {
    int chosen = kThemeSizes[0];
    for (const int size : kThemeSizes) {
        if (size <= pictureSize) {
            chosen = size;
        }
    }
    return chosen;
}

// The largest picture of a multi-picture file such as an .ico.
QImage largestPicture(const QString &path) {
    QImageReader reader(path);
    QImage best;
    // imageCount() is 0 for formats that cannot tell their count; one read is still tried then.
    const int count = qMax(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) {
            break;
        }
        const QImage picture = reader.read();
        // Compares areas; of two equally large pictures the first one stays.
        if (!picture.isNull() &&
            (best.isNull() || picture.width() * picture.height() > best.width() * best.height())) {
            best = picture;
        }
    }
    return best;
}

// The picture scaled to fit a square of size pixels, centred on transparency.
QImage squareIcon(const QImage &picture, int size) {
    if (picture.width() == size && picture.height() == size) {
        return picture.convertToFormat(QImage::Format_ARGB32);
    }
    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    const QImage scaled = picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&icon);
    // A 64x32 picture for size 48 is scaled to 48x24 and drawn at (0, 12).
    painter.drawImage((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
    return icon;
}

}  // namespace

QString quoteExecArgument(const QString &arg) {
    QString out = QStringLiteral("\"");
    // Each character is looked at once, so added backslashes are not escaped again: $5 at 10%
    // becomes "\$5 at 10%%".
    for (const QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            out += QLatin1Char('\\');
        } else if (c == QLatin1Char('%')) {
            out += QLatin1Char('%');
        }
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

QString escapeValue(const QString &value) {
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
            case '\\':
                out += QStringLiteral("\\\\");
                break;
            case '\n':
                out += QStringLiteral("\\n");
                break;
            case '\t':
                out += QStringLiteral("\\t");
                break;
            case '\r':
                out += QStringLiteral("\\r");
                break;
            default:
                out += c;
        }
    }
    return out;
}

QString unescapeValue(const QString &value) {
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        QChar c = value.at(i);
        // The pair is consumed together, so an escaped backslash followed by n yields a backslash
        // and n, not a line break. A lone backslash at the end is kept, and an unknown escape
        // yields its second character.
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar n = value.at(++i);
            switch (n.unicode()) {
                case 's':
                    c = QLatin1Char(' ');
                    break;
                case 'n':
                    c = QLatin1Char('\n');
                    break;
                case 't':
                    c = QLatin1Char('\t');
                    break;
                case 'r':
                    c = QLatin1Char('\r');
                    break;
                default:
                    c = n;
            }
        }
        out += c;
    }
    return out;
}

QByteArray entryText(const Launcher &launcher, const QByteArray &extraLines) {
    const QFileInfo program(launcher.program);
    QString name = launcher.name;
    if (name.trimmed().isEmpty()) {
        name = program.fileName();  // Name is required and must not be empty
    }
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=") + escapeValue(name) + QLatin1Char('\n');
    QStringList exec{quoteExecArgument(launcher.program)};
    for (const QString &argument : launcher.arguments) {
        exec << quoteExecArgument(argument);
    }
    // The backslashes added by quoting are doubled here: /opt/a$b is first "/opt/a\$b" and then
    // "/opt/a\\$b" in the file.
    text += QStringLiteral("Exec=") + escapeValue(exec.join(QLatin1Char(' '))) + QLatin1Char('\n');
    text += QStringLiteral("Path=") + escapeValue(program.absolutePath()) + QLatin1Char('\n');
    if (!launcher.iconName.isEmpty()) {
        text += QStringLiteral("Icon=") + escapeValue(launcher.iconName) + QLatin1Char('\n');
    }
    text += QStringLiteral("Terminal=false\n");
    // extraLines go in unescaped, so they must already be valid entry lines.
    return text.toUtf8() + extraLines;
}

bool writeEntry(const QString &path, const QByteArray &text, bool executable, bool replace) {
    // exists() follows links and is false for a dangling one, so the link itself is tested too.
    if (!replace && (QFileInfo::exists(path) || QFileInfo(path).isSymLink())) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // A failed write need not be checked here: QSaveFile remembers it and commit() then returns
    // false.
    file.write(text);
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (executable) {
        permissions |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    }
    // Permissions are set before the rename, so the entry never shows up without them. If that
    // fails, commit() is skipped and path stays as it was.
    return file.setPermissions(permissions) && file.commit();
}

QString iconPath(const QString &iconName, int size) {
    // arg() applies to the literal alone and fills both places, so 48 gives 48x48; a "%1" in the
    // data folder or icon name stays untouched.
    return system_places::dataHome() + QStringLiteral("/icons/hicolor/%1x%1/apps/").arg(size) +
           iconName + QStringLiteral(".png");
}

bool installIcon(const QString &icoPath, const QString &iconName) {
    if (!isPlainName(iconName) || icoPath.isEmpty() || !QFileInfo(icoPath).isFile()) {
        return false;
    }
    const QImage picture = largestPicture(icoPath);
    if (picture.isNull()) {
        qDebug().noquote() << "icon cannot be read:" << icoPath;
        return false;
    }
    // The longer side decides: a 48x20 picture goes to size 48 and is padded there.
    const int size = themeSizeFor(qMax(picture.width(), picture.height()));
    const QString path = iconPath(iconName, size);
    // Done before the old icons are removed, so a folder that cannot be made leaves them in place.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    // One size only: a picture left at another size from an earlier icon
    // would otherwise win the theme lookup.
    removeIcon(iconName);
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && squareIcon(picture, size).save(&file, "PNG") &&
           file.commit();
}

QStringList iconPaths(const QString &iconName) {
    QStringList paths;
    if (isPlainName(iconName)) {
        for (const int size : kThemeSizes) {
            paths << iconPath(iconName, size);
        }
    }
    return paths;
}

void removeIcon(const QString &iconName) {
    // Sizes without a file are no error; the result of remove() is ignored.
    for (const QString &path : iconPaths(iconName)) {
        QFile::remove(path);
    }
}

bool isPlainName(const QString &name) {
    // Only the exact names "." and ".." are refused; dots within a name are allowed.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

}  // namespace desktop_entry
}  // namespace platform

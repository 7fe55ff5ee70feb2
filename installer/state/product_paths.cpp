/*
 * Derives the names and paths a product is registered under from its name, and refuses names that
 * cannot serve as one file name. The functions that build names and paths do not call nameProblem,
 * so a caller has to check a package's name before using them. The product that registryName()
 * gives has its own spelling for shortcuts, folder, icons and autorun value, and isOrvexa makes
 * that choice for all of them. Shortcut paths start from the folders the platform layer reports
 * and use "/" separators.
 */
#include "installer/state/product_paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include "platform/install_scope.h"
#include "platform/shell.h"

namespace product {
namespace {

QString linkFile(const QString &name) {
    return name + QString::fromStdWString(platform::linkFileSuffix());
}

bool isOrvexa(const QString &productName) {
    return productName == registryName();
}

QString linkName(const QString &productName) {
    return isOrvexa(productName) ? productName + QStringLiteral("金融终端") : productName;
}

// Windows gives these names (and the same with any suffix) to devices.
bool isDeviceName(const QString &name) {
    // Only the text before the first dot counts, without outer blanks and in upper case: "nul
    // .tar.gz" becomes "NUL".
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList fixed{QStringLiteral("CON"),    QStringLiteral("PRN"),
                                   QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                   QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (fixed.contains(stem)) {
        return true;
    }
    // "COM1" passes all three tests; "COM0" fails on the digit and "COM10" on the length.
    return stem.size() == 4 &&
           (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))) &&
           stem.at(3) >= QLatin1Char('1') && stem.at(3) <= QLatin1Char('9');
}

}  // namespace

QString registryName() {
    return QStringLiteral("Orvexa股票");
}

QString uninstallerFileName() {
    return QStringLiteral("UnInstall.exe");
}

// The checks run in a fixed order and the first that fails gives the answer, so a name with
// several problems reports one of them. A result with both texts empty means that the name can be
// used.
NameProblem nameProblem(const QString &name) {
    if (name.trimmed().isEmpty()) {
        return {QStringLiteral("产品名称为空"), QStringLiteral("the product name is empty")};
    }
    // size() counts UTF-16 units, so a character outside the basic plane, such as an emoji, counts
    // as two.
    if (name.size() > kMaxNameLength) {
        return {
            QStringLiteral("产品名称超过 %1 个字符").arg(kMaxNameLength),
            QStringLiteral("the product name is longer than %1 characters").arg(kMaxNameLength)};
    }
    for (const QChar c : name) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            return {QStringLiteral("产品名称含有控制字符"),
                    QStringLiteral("the product name holds a control character")};
        }
        if (QStringLiteral("\\/:*?\"<>|").contains(c)) {
            return {QStringLiteral("产品名称含有字符 %1").arg(c),
                    QStringLiteral("the product name holds the character %1").arg(c)};
        }
    }
    // Windows drops trailing dots and blanks from file names, so such a name would end up as a
    // different one on disk.
    if (name != name.trimmed() || name.endsWith(QLatin1Char('.'))) {
        return {QStringLiteral("产品名称以空白或句点开头或结尾"),
                QStringLiteral("the product name begins or ends with a blank or ends with a dot")};
    }
    if (isDeviceName(name)) {
        return {QStringLiteral("产品名称是 Windows 的设备名"),
                QStringLiteral("the product name is a device name of Windows")};
    }
    return {};
}

QString printableName(const QString &name) {
    QString shown;
    for (const QChar c : name) {
        const QChar::Category category = c.category();
        shown += category == QChar::Other_Control || category == QChar::Other_Format
                     ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))
                     : QString(c);
    }
    return shown;
}

QString installFolderName(const QString &productName) {
    return isOrvexa(productName) ? QStringLiteral("Orvexa") : productName;
}

QString desktopLinkPath(const QString &productName) {
    const QString desktop = QString::fromStdWString(platform::desktopShortcutFolder());
    // Tested before joining, since an empty folder would otherwise give a path directly under "/".
    if (desktop.isEmpty()) {
        return QString();
    }
    return QDir::fromNativeSeparators(desktop) + QLatin1Char('/') + linkFile(linkName(productName));
}

QString startMenuFolder(const QString &productName) {
    return QDir::fromNativeSeparators(QString::fromStdWString(platform::programsMenuFolder())) +
           QLatin1Char('/') + productName;
}

QString startMenuLinkPath(const QString &productName) {
    return startMenuFolder(productName) + QLatin1Char('/') + linkFile(linkName(productName));
}

QString startMenuUninstallLinkPath(const QString &productName) {
    // The prefix keeps this shortcut apart from the program's own, which lies in the same folder.
    return startMenuFolder(productName) + QLatin1Char('/') +
           linkFile(QStringLiteral("卸载") + linkName(productName));
}

QString desktopLinkPath() {
    return desktopLinkPath(registryName());
}

QString startMenuFolder() {
    return startMenuFolder(registryName());
}

QString startMenuLinkPath() {
    return startMenuLinkPath(registryName());
}

QString startMenuUninstallLinkPath() {
    return startMenuUninstallLinkPath(registryName());
}

QString programIconName(const QString &appName, const QString &productName) {
    // completeBaseName cuts off only the last suffix: "My.App.exe" gives "my.app".
    const QString program = QFileInfo(appName).completeBaseName().toLower();
    if (program.isEmpty() || isOrvexa(productName)) {
        return program;
    }
    // Icon theme names are file names that desktops look up as ASCII words.
    const QByteArray tag =
        QCryptographicHash::hash(productName.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    // The tag is the first 32 bits of the hash as eight hex digits. It depends on the name alone,
    // so a later run arrives at the same icon name.
    return program + QLatin1Char('-') + QString::fromLatin1(tag);
}

QString uninstallerIconName(const QString &appName, const QString &productName) {
    const QString program = programIconName(appName, productName);
    // Built on the program's icon name, so both carry the same tag. The test keeps an empty
    // executable name from giving a bare "-uninstall".
    return program.isEmpty() ? QString() : program + QStringLiteral("-uninstall");
}

QString programIconName(const QString &appName) {
    return programIconName(appName, registryName());
}

QString uninstallerIconName(const QString &appName) {
    return uninstallerIconName(appName, registryName());
}

QString autorunName(const QString &appName, const QString &productName) {
    // This comes first, so an empty executable name gives no autorun name even for a product that
    // would use its own.
    if (appName.isEmpty()) {
        return QString();
    }
    return isOrvexa(productName) ? appName : productName;
}

QString pathInDir(const QString &installDir, const QString &fileName) {
    // Nothing is cleaned or converted: the separator is the native one, unlike in the shortcut
    // paths above.
    return installDir + QDir::separator() + fileName;
}

}  // namespace product

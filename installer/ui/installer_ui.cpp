#include "installer_ui.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <QStyle>

#include "focus_cue_style.h"

namespace {

// Installed by the Linux build's setup; covers Chinese and Latin glyphs.
const char kSubstituteFamily[] = "WenQuanYi Micro Hei";

}  // namespace

// Q_INIT_RESOURCE declares the bundle's init function in the enclosing
// namespace, so it must be called from the global one.
static void initResources() {
    Q_INIT_RESOURCE(installbase);
}

void initInstallerUi() {
    initResources();
    const QString family = QString::fromLatin1(kInstallerFontFamily);
    if (!QFontDatabase().families().contains(family, Qt::CaseInsensitive))
        QFont::insertSubstitution(family, QString::fromLatin1(kSubstituteFamily));
    if (!dynamic_cast<FocusCueStyle *>(QApplication::style()))
        QApplication::setStyle(new FocusCueStyle(QApplication::style()->objectName()));
}

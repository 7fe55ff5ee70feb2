#include "installer_ui.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QString>
#include <QStyle>
#include <QTranslator>

#include "focus_cue_style.h"

namespace {

// Installed by the Linux build's setup; covers Chinese and Latin glyphs.
const char kSubstituteFamily[] = "WenQuanYi Micro Hei";

}  // namespace

// Q_INIT_RESOURCE declares the bundle's init function in the enclosing
// namespace, so it must be called from the global one.
static void initResources() {
    Q_INIT_RESOURCE(installbase);
#ifdef ORV_QT_TRANSLATION_RESOURCE
    Q_INIT_RESOURCE(qt_translations);
#endif
}

namespace {

// Qt's own texts (the folder dialog, standard buttons) in Chinese: the copy
// compiled into the program, else the system's.
void loadQtTranslation() {
    static QTranslator *translator = nullptr;
    if (translator) {
        return;
    }
    translator = new QTranslator(qApp);
    if (translator->load(QStringLiteral(":/translations/qtbase_zh_CN.qm")) ||
        translator->load(QStringLiteral("qtbase_zh_CN"),
                         QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    }
}

}  // namespace

void initInstallerUi() {
    initResources();
    loadQtTranslation();
    const QString family = QString::fromLatin1(kInstallerFontFamily);
    if (!QFontDatabase().families().contains(family, Qt::CaseInsensitive))
        QFont::insertSubstitution(family, QString::fromLatin1(kSubstituteFamily));
    if (!dynamic_cast<FocusCueStyle *>(QApplication::style()))
        QApplication::setStyle(new FocusCueStyle(QApplication::style()->objectName()));
}

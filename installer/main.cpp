#include <QApplication>

#include "installer/install_base.h"
#include "installer/ui/installer_ui.h"

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(true);
    initInstallerUi();
    InstallBase dialog;
    dialog.show();
    return app.exec();
}

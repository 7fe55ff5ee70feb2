// orvexa_pack: builds and inspects installer packages.
#include <QCoreApplication>
#include <QTextCodec>
#include <QTextStream>

#include <cstdio>

#include "tools/pack_command.h"

int main(int argc, char *argv[]) {
    // Product file names are UTF-8 on disk, whatever the locale says.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setCodec("UTF-8");
    err.setCodec("UTF-8");
    return runPackCommand(app.arguments(), out, err);
}

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    // The test helper gives this program its own HOME; keep every XDG folder
    // inside it too, whatever the calling environment holds.
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty()) {
        const struct {
            const char *variable;
            const char *folder;
        } folders[] = {{"XDG_CONFIG_HOME", "/config"},
                       {"XDG_DATA_HOME", "/data"},
                       {"XDG_CACHE_HOME", "/cache"}};
        for (const auto &f : folders) {
            QDir().mkpath(QString::fromLocal8Bit(home + f.folder));
            qputenv(f.variable, home + f.folder);
        }
    }
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

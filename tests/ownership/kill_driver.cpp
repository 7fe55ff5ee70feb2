// Runs one installation the way the installer does, and kills itself with
// SIGKILL when the installation reaches a given step:
//   kill_driver PACKAGE DIR [STEP N]
// With ORV_KILL_DRIVER_ALL_USERS=1 in its environment the installation is
// for all users.
// stops at the N-th time (from 1) the step is reached. Without a step it
// prints every step reached, one a line, and exits 0 when the installation
// succeeded, 1 when it failed.
#include <QCoreApplication>
#include <QMap>

#include <csignal>
#include <cstdio>

#include <unistd.h>

#include "installer/apply/install_procedure.h"
#include "installer/state/install_lock.h"
#include "platform/install_scope.h"

namespace {

class Killer : public InstallObserver {
public:
    Killer(QString step, int count) : step(std::move(step)), count(count) {}
    void reportProgress(double) override {}
    void reportState(const QString &) override {}
    void reportPackageInfo(const ConfigInfo &) override {}
    void reportFailure(const QString &reason) override { failure = reason; }
    void reachedStep(const char *name) override {
        if (step.isEmpty()) {
            std::printf("%s\n", name);
            std::fflush(stdout);
        } else if (step == QLatin1String(name) && ++seen[step] == count) {
            ::kill(::getpid(), SIGKILL);
        }
    }

    QString step;
    int count;
    QMap<QString, int> seen;
    QString failure;
};

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 && args.size() != 5) {
        std::fprintf(stderr, "usage: kill_driver PACKAGE DIR [STEP N]\n");
        return 64;
    }
    if (qgetenv("ORV_KILL_DRIVER_ALL_USERS") == "1") {
        platform::setInstallScope(platform::InstallScope::AllUsers);
    }
    InstallLock lock;
    if (!lock.tryLock()) {
        return 3;
    }
    Killer killer(args.value(3), args.value(4).toInt());
    runInstall(args.at(2), args.at(1), &killer);
    if (!killer.failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", killer.failure.toUtf8().constData());
    }
    return killer.failure.isEmpty() ? 0 : 1;
}

// Measures the installation procedure against `unzip -qo` on a package the
// size of the real product: 452 files, about 120 MB unpacked and 55 MB
// compressed, behind a 10 MB program image. Each side runs as its own child
// process so that its peak memory can be read from wait4().
//
// Goals: the procedure's time less its fixed 500 ms pause is at most unzip's
// time; its peak memory is at most the archive size plus 64 MB. Installing
// again over the first installation (registered as the previous one) is
// timed too, for information: the procedure writes the new tree beside it,
// swaps the two and deletes the old tree; unzip writes over the files in
// place and deletes nothing.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "installer/install_procedure.h"
#include "installer/product_paths.h"
#include "platform/registration.h"
#include "tools/package_writer.h"

namespace {

constexpr int kFiles = 452;
constexpr qint64 kUnpackedBytes = 120LL * 1000 * 1000;
constexpr qint64 kImageBytes = 10LL * 1000 * 1000;
constexpr int kRounds = 5;
constexpr double kPauseSeconds = 0.5;

// Roughly what product files look like to deflate: part already compressed
// (random), part text-like.
QByteArray fileContent(QRandomGenerator &random, qint64 size) {
    QByteArray data(size, Qt::Uninitialized);
    const qint64 randomPart = size * 36 / 100 / 4 * 4;
    random.fillRange(reinterpret_cast<quint32 *>(data.data()), randomPart / 4);
    static const QByteArray words[] = {"price ", "volume ", "上证 ", "深证 ", "open ",  "close ",
                                       "0.25 ",  "13.80 ",  "\n",    "行情 ", "order ", "trade "};
    qint64 at = randomPart;
    while (at < size) {
        const QByteArray &word = words[random.bounded(12)];
        const qint64 n = std::min<qint64>(word.size(), size - at);
        memcpy(data.data() + at, word.constData(), n);
        at += n;
    }
    return data;
}

bool writeFile(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The product folder, the package and the bare archive; made once.
bool prepare(const QString &work, QString *package, QString *archive, qint64 *archiveSize) {
    *package = work + "/orvexa_setup.exe";
    *archive = work + "/archive.zip";
    if (!QFileInfo::exists(*package) || !QFileInfo::exists(*archive)) {
        std::printf("making the example package in %s ...\n", qPrintable(work));
        QRandomGenerator random(452);
        const QString product = work + "/product";
        QDir(product).removeRecursively();
        const qint64 average = kUnpackedBytes / kFiles;
        for (int i = 0; i < kFiles; ++i) {
            const QString dir =
                QStringLiteral("%1/模块%2/子目录%3").arg(product).arg(i % 12).arg(i % 5);
            const qint64 size = average / 4 + random.bounded(static_cast<quint32>(average * 3 / 2));
            if (!writeFile(QStringLiteral("%1/文件%2.dat").arg(dir).arg(i),
                           fileContent(random, size))) {
                return false;
            }
        }
        QByteArray image(kImageBytes, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(image.data()), image.size() / 4);
        if (!writeFile(work + "/image.bin", image)) {
            return false;
        }
        ConfigInfo info;
        info.appChineseName = QStringLiteral("Orvexa股票");
        info.appName = QStringLiteral("orvexa.exe");
        PackageSummary summary;
        QString error;
        if (!writePackage({work + "/image.bin", product, info, *package}, &summary, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
        QFile in(*package);
        in.open(QIODevice::ReadOnly);
        in.seek(summary.zipOffset);
        if (!writeFile(*archive, in.read(summary.zipSize))) {
            return false;
        }
    }
    *archiveSize = QFileInfo(*archive).size();
    return true;
}

struct Run {
    double seconds = 0;
    long peakKb = 0;
    int status = 0;
};

// Runs argv as a child; wall time and the child's peak resident size.
Run runChild(const QStringList &arguments) {
    std::vector<QByteArray> bytes;
    for (const QString &a : arguments) {
        bytes.push_back(a.toLocal8Bit());
    }
    std::vector<char *> argv;
    for (QByteArray &b : bytes) {
        argv.push_back(b.data());
    }
    argv.push_back(nullptr);

    Run run;
    QElapsedTimer clock;
    clock.start();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child's own output would mix with the report.
        freopen("/dev/null", "w", stdout);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    rusage usage{};
    wait4(pid, &run.status, 0, &usage);
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.peakKb = usage.ru_maxrss;
    return run;
}

class Silent : public InstallObserver {
public:
    void reportProgress(double) override {}
    void reportState(const QString &) override {}
    void reportPackageInfo(const ConfigInfo &) override {}
    void reportFailure(const QString &reason) override { failed = !reason.isEmpty(); }
    bool failed = false;
};

// Child mode: one installation, its own time on stdout's last line.
int installOnce(const QString &package, const QString &dir) {
    // ORV_BENCH_TRACE=1 shows the procedure's log with timestamps instead.
    if (qEnvironmentVariableIsSet("ORV_BENCH_TRACE")) {
        qSetMessagePattern(QStringLiteral("%{time process} %{message}"));
    } else {
        qputenv("QT_LOGGING_RULES", "*.debug=false");
    }
    Silent observer;
    QElapsedTimer clock;
    clock.start();
    runInstall(dir, package, &observer);
    std::printf("%.6f\n", clock.nsecsElapsed() / 1e9);
    return observer.failed ? 1 : 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == "--install-once") {
        return installOnce(args[2], args[3]);
    }

    const QString work =
        QDir(args.value(1, QDir::tempPath() + "/orv_install_bench")).absolutePath();
    QDir().mkpath(work);
    // The procedure's registration reads and writes go to a private home.
    const QString home = work + "/home";
    QDir().mkpath(home);
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toLocal8Bit());
    // Its temporary files too: installations run by others on the machine
    // stay out of the way.
    QDir().mkpath(work + "/tmp");
    qputenv("TMPDIR", (work + "/tmp").toLocal8Bit());

    QString package, archive;
    qint64 archiveSize = 0;
    if (!prepare(work, &package, &archive, &archiveSize)) {
        std::fprintf(stderr, "cannot make the example package in %s\n", qPrintable(work));
        return 1;
    }
    std::printf("package %s: %.1f MB (archive %.1f MB, %d files)\n", qPrintable(package),
                QFileInfo(package).size() / 1e6, archiveSize / 1e6, kFiles);

    std::vector<double> installTimes, unzipTimes, reinstallTimes, rezipTimes;
    long installPeak = 0, unzipPeak = 0;
    const QString installDir = work + "/installed";
    const QString unzipDir = work + "/unzipped";
    for (int round = 0; round < kRounds; ++round) {
        QDir(installDir).removeRecursively();
        QDir(unzipDir).removeRecursively();
        sync();
        const Run install =
            runChild({app.applicationFilePath(), "--install-once", package, installDir});
        sync();
        const Run unzip = runChild({"unzip", "-qo", archive, "-d", unzipDir});
        if (install.status != 0 || unzip.status != 0) {
            std::fprintf(stderr, "a run failed (procedure %d, unzip %d)\n", install.status,
                         unzip.status);
            return 1;
        }
        platform::UninstallEntry previous;
        previous.installPath = installDir.toStdWString();
        previous.exeName = L"orvexa.exe";
        platform::writeUninstallEntry(product::registryName().toStdWString(), previous);
        sync();
        const Run reinstall =
            runChild({app.applicationFilePath(), "--install-once", package, installDir});
        sync();
        const Run rezip = runChild({"unzip", "-qo", archive, "-d", unzipDir});
        if (reinstall.status != 0 || rezip.status != 0) {
            std::fprintf(stderr, "a second run failed (procedure %d, unzip %d)\n", reinstall.status,
                         rezip.status);
            return 1;
        }
        installTimes.push_back(install.seconds);
        unzipTimes.push_back(unzip.seconds);
        reinstallTimes.push_back(reinstall.seconds);
        rezipTimes.push_back(rezip.seconds);
        installPeak = std::max({installPeak, install.peakKb, reinstall.peakKb});
        unzipPeak = std::max({unzipPeak, unzip.peakKb, rezip.peakKb});
        std::printf(
            "round %d: procedure %.3f s (%.3f s without the pause), unzip %.3f s; "
            "again over it: procedure %.3f s (%.3f s), unzip %.3f s\n",
            round + 1, install.seconds, install.seconds - kPauseSeconds, unzip.seconds,
            reinstall.seconds, reinstall.seconds - kPauseSeconds, rezip.seconds);
    }

    const double procedure = median(installTimes) - kPauseSeconds;
    const double unzip = median(unzipTimes);
    const double peakMb = installPeak / 1024.0;
    const double memoryGoalMb = archiveSize / (1024.0 * 1024.0) + 64;
    std::printf("\nmedian of %d rounds:\n", kRounds);
    std::printf("  procedure less 500 ms pause: %.3f s   unzip -qo: %.3f s   goal %s\n", procedure,
                unzip, procedure <= unzip ? "met" : "MISSED");
    const double again = median(reinstallTimes) - kPauseSeconds;
    const double unzipAgain = median(rezipTimes);
    std::printf("  again over it: procedure %.3f s   unzip -qo: %.3f s   (%.2fx)\n", again,
                unzipAgain, again / unzipAgain);
    std::printf(
        "  peak memory: procedure %.1f MiB, unzip %.1f MiB; goal <= %.1f MiB (archive + 64) %s\n",
        peakMb, unzipPeak / 1024.0, memoryGoalMb, peakMb <= memoryGoalMb ? "met" : "MISSED");
    return 0;
}

// Measures, in one run and on the same inputs, the installation procedure
// against the unpackers users know (`unzip -qo`, `bsdtar -xf`, `7zz x`) and
// orvexa_pack against the packers they know (`zip -9 -r`, `7zz a -tzip
// -mx=9`), on three corpora:
//   - the example product: 452 files, about 120 MB unpacked, part already
//     compressed (random), part text-like, behind a 10 MB program image;
//   - real Windows binaries: the first 120 MB (by name) of the DLLs that
//     Debian's wine64 package installs in its x86_64-windows folder;
//   - many small files: 5,000 text and binary files of 1-50 KB (about 125 MB),
//     as a documentation tree or a browser's resources are.
// Beside a fresh installation it times installing again over it: the same
// version (a reinstall), the same version with one file deleted (a repair),
// and an upgrade whose package changed 5 % of the files.
// Every command runs as its own child process, so that its peak memory can
// be read from wait4(). Tools are interleaved round by round, so that a
// machine busy with other work slows all of them alike: the ratios are what
// counts, the seconds depend on the machine's load.
//
// Goals: the procedure's time less its fixed 500 ms pause at most the
// corpus's goal times bsdtar's time; a reinstall or a repair at most 0.30 and
// an upgrade at most 0.35 times a fresh installation; its peak memory at most
// the archive size plus 64 MiB; the package's
// archive at most 0.96 times the size of `zip -9 -r` of the same folder,
// made in no more time than `zip -9` takes.
//
//   install_bench [--rounds N] [--pack-rounds N] [--no-pack] [WORK_FOLDER]
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "installer/apply/install_procedure.h"
#include "installer/package/package_reader.h"
#include "installer/state/product_paths.h"
#include "platform/registration.h"
#include "tools/package_writer.h"

namespace {

constexpr int kExampleFiles = 452;
constexpr qint64 kExampleBytes = 120LL * 1000 * 1000;
constexpr qint64 kImageBytes = 10LL * 1000 * 1000;
constexpr qint64 kWineBytes = 120LL * 1000 * 1000;
constexpr int kSmallFiles = 5000;
constexpr int kUpgradeChangesEvery = 20;  // 5 % of the files change
constexpr double kPauseSeconds = 0.5;
const char *const kWineFolder = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows";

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

bool makeExampleProduct(const QString &product) {
    QRandomGenerator random(452);
    const qint64 average = kExampleBytes / kExampleFiles;
    for (int i = 0; i < kExampleFiles; ++i) {
        const QString dir =
            QStringLiteral("%1/模块%2/子目录%3").arg(product).arg(i % 12).arg(i % 5);
        const qint64 size = average / 4 + random.bounded(static_cast<quint32>(average * 3 / 2));
        if (!writeFile(QStringLiteral("%1/文件%2.dat").arg(dir).arg(i),
                       fileContent(random, size))) {
            return false;
        }
    }
    return true;
}

// Files of 1-50 KB in a tree of a few levels: half text-like, half binary.
bool makeSmallFiles(const QString &product) {
    QRandomGenerator random(5000);
    for (int i = 0; i < kSmallFiles; ++i) {
        const QString dir = QStringLiteral("%1/doc%2/part%3/section%4")
                                .arg(product)
                                .arg(i % 7)
                                .arg(i % 23)
                                .arg(i % 3);
        const qint64 size = 1024 + random.bounded(49 * 1024);
        QByteArray data = fileContent(random, size);
        if (i % 2 == 1) {
            random.fillRange(reinterpret_cast<quint32 *>(data.data()), size / 4);
        }
        const QString name = i % 2 ? QStringLiteral("page%1.bin") : QStringLiteral("页面%1.html");
        if (!writeFile(dir + QLatin1Char('/') + name.arg(i), data)) {
            return false;
        }
    }
    return true;
}

bool copyWineDlls(const QString &product) {
    QStringList names = QDir(QString::fromLatin1(kWineFolder))
                            .entryList({QStringLiteral("*.dll")}, QDir::Files, QDir::Name);
    qint64 total = 0;
    QDir().mkpath(product);
    for (const QString &name : names) {
        if (total >= kWineBytes) {
            break;
        }
        const QString source = QString::fromLatin1(kWineFolder) + QLatin1Char('/') + name;
        if (!QFile::copy(source, product + QLatin1Char('/') + name)) {
            return false;
        }
        total += QFileInfo(source).size();
    }
    return total >= kWineBytes;
}

struct Corpus {
    QString name;
    QString folder;          // its work folder
    double goal = 1.0;       // the procedure's time at most this times bsdtar's
    QString product;         // the files
    QString package;         // made by orvexa_pack
    QString archive;         // the package's archive alone
    QString upgradeProduct;  // the files with every 20th changed
    QString upgradePackage;  // of version 1.1.0
    int files = 0;
    qint64 bytes = 0;
};

// The next version's files: a copy of the product in which every 20th file
// (by path) has new content of the same kind and size.
bool makeUpgradeProduct(const Corpus &corpus) {
    QDir(corpus.upgradeProduct).removeRecursively();
    QStringList files;
    QDirIterator it(corpus.product, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(corpus.product).relativeFilePath(it.next());
    }
    files.sort();
    QRandomGenerator random(2);
    for (int i = 0; i < files.size(); ++i) {
        const QString from = corpus.product + QLatin1Char('/') + files[i];
        const QString to = corpus.upgradeProduct + QLatin1Char('/') + files[i];
        QDir().mkpath(QFileInfo(to).absolutePath());
        const bool made = i % kUpgradeChangesEvery == 0
                              ? writeFile(to, fileContent(random, QFileInfo(from).size()))
                              : QFile::copy(from, to);
        if (!made) {
            return false;
        }
    }
    return true;
}

void countFiles(Corpus *corpus) {
    QDirIterator it(corpus->product, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++corpus->files;
        corpus->bytes += it.fileInfo().size();
    }
}

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;  // user and system time of all its threads
    long peakKb = 0;
    int status = 0;
};

// Runs argv as a child in `dir`; wall time and the child's peak resident size.
Run runChild(const QStringList &arguments, const QString &dir = QString()) {
    std::vector<QByteArray> bytes;
    for (const QString &a : arguments) {
        bytes.push_back(a.toLocal8Bit());
    }
    std::vector<char *> argv;
    for (QByteArray &b : bytes) {
        argv.push_back(b.data());
    }
    argv.push_back(nullptr);
    const QByteArray where = dir.toLocal8Bit();

    Run run;
    QElapsedTimer clock;
    clock.start();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child's own output would mix with the report.
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        if (!where.isEmpty() && chdir(where.constData()) != 0) {
            _exit(126);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    rusage usage{};
    wait4(pid, &run.status, 0, &usage);
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.peakKb = usage.ru_maxrss;
    run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;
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

// Child mode: one installation.
int installOnce(const QString &package, const QString &dir) {
    // ORV_BENCH_TRACE=1 shows the procedure's log with timestamps instead.
    if (qEnvironmentVariableIsSet("ORV_BENCH_TRACE")) {
        qSetMessagePattern(QStringLiteral("%{time process} %{message}"));
    } else {
        qputenv("QT_LOGGING_RULES", "*.debug=false");
    }
    Silent observer;
    // The uninstall entry and the record are part of the installation; the
    // shortcuts (and the desktop's menu index they refresh) are not what is
    // compared with the unpacking tools.
    runInstall(dir, package, &observer, RegistrationChoices{false, false, false});
    return observer.failed ? 1 : 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The archive part of a package, as the installer finds it.
qint64 packageArchiveSize(const QString &package) {
    QFile file(package);
    ConfigInfo info;
    qint64 zipSize = -1, zipOffset = 0;
    if (!file.open(QIODevice::ReadOnly) || !readPackageTrailer(file, &info, &zipSize, &zipOffset)) {
        return -1;
    }
    return zipSize;
}

bool extractArchive(const QString &package, const QString &archive) {
    QFile in(package);
    ConfigInfo info;
    qint64 zipSize = 0, zipOffset = 0;
    if (!in.open(QIODevice::ReadOnly) || !readPackageTrailer(in, &info, &zipSize, &zipOffset)) {
        return false;
    }
    in.seek(zipOffset);
    return writeFile(archive, in.read(zipSize));
}

struct Tool {
    QString label;
    std::function<Run(const QString &out)> run;
    std::function<void(const QString &out)> prepare = {};  // untimed, before run
    std::vector<double> times;
    std::vector<double> cpuTimes;
    long peakKb = 0;
};

void unpackRounds(const Corpus &corpus, const QString &self, int rounds) {
    const QString out = corpus.folder + QStringLiteral("/out");
    std::vector<Tool> tools;
    tools.push_back({QStringLiteral("procedure less pause"), [&](const QString &dir) {
                         return runChild({self, "--install-once", corpus.package, dir});
                     }});
    tools.push_back({QStringLiteral("bsdtar -xf"), [&](const QString &dir) {
                         QDir().mkpath(dir);
                         return runChild({"bsdtar", "-xf", corpus.archive}, dir);
                     }});
    tools.push_back({QStringLiteral("unzip -qo"), [&](const QString &dir) {
                         return runChild({"unzip", "-qo", corpus.archive, "-d", dir});
                     }});
    tools.push_back({QStringLiteral("7zz x"), [&](const QString &dir) {
                         return runChild({"7zz", "x", "-y", "-o" + dir, corpus.archive});
                     }});
    // For information: installing over the first installation, registered as
    // the previous one with its record. The procedure unpacks into a staging
    // folder inside it, sets each old file aside, moves each new one in,
    // commits its journal and deletes the set-aside files.
    const auto installFirst = [&](const QString &dir) {
        runChild({self, "--install-once", corpus.package, dir});
        platform::UninstallEntry previous;
        previous.installPath = dir.toStdWString();
        previous.exeName = L"orvexa.exe";
        previous.displayVersion = L"1.0.0";
        platform::writeUninstallEntry(product::registryName().toStdWString(), previous);
    };
    const auto installAgain = [&](const QString &package) {
        return [&, package](const QString &dir) {
            return runChild({self, "--install-once", package, dir});
        };
    };
    tools.push_back({QStringLiteral("procedure again, less pause"), installAgain(corpus.package),
                     installFirst});
    // A repair: the same version with one file of the installation deleted.
    tools.push_back({QStringLiteral("repair, less pause"), installAgain(corpus.package),
                     [&](const QString &dir) {
                         installFirst(dir);
                         QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
                         while (it.hasNext()) {
                             const QString file = it.next();
                             if (!file.contains(QLatin1String("/.orvexa_setup/"))) {
                                 QFile::remove(file);
                                 break;
                             }
                         }
                     }});
    tools.push_back({QStringLiteral("upgrade 5 %, less pause"), installAgain(corpus.upgradePackage),
                     installFirst});
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < tools.size(); ++i) {
            Tool &tool = tools[(i + round) % tools.size()];  // a different order each round
            QDir(out).removeRecursively();
            platform::clearUninstallEntry(product::registryName().toStdWString());
            if (tool.prepare) {
                tool.prepare(out);
            }
            sync();
            Run run = tool.run(out);
            if (run.status != 0) {
                std::printf("  %s failed (status %d)\n", qPrintable(tool.label), run.status);
                continue;
            }
            if (tool.label.endsWith(QLatin1String("less pause"))) {
                run.seconds -= kPauseSeconds;
            }
            tool.times.push_back(run.seconds);
            tool.cpuTimes.push_back(run.cpuSeconds);
            tool.peakKb = std::max(tool.peakKb, run.peakKb);
        }
    }
    QDir(out).removeRecursively();
    platform::clearUninstallEntry(product::registryName().toStdWString());

    const double procedure = median(tools[0].times);
    std::printf(
        "  unpacking, median of %d rounds     time    procedure/tool   peak MiB   CPU time\n",
        rounds);
    for (const Tool &tool : tools) {
        const double t = median(tool.times);
        std::printf("    %-28s %7.3f s   %6.2f         %7.1f    %6.3f s\n", qPrintable(tool.label),
                    t, t > 0 ? procedure / t : 0.0, tool.peakKb / 1024.0, median(tool.cpuTimes));
    }
    const double bsdtar = median(tools[1].times);
    const double archiveMiB = QFileInfo(corpus.archive).size() / (1024.0 * 1024.0);
    const double peakMiB = tools[0].peakKb / 1024.0;
    std::printf("    goal procedure <= %.2f x bsdtar: %.2f x %s\n", corpus.goal, procedure / bsdtar,
                procedure <= corpus.goal * bsdtar ? "met" : "MISSED");
    const struct {
        const char *what;
        size_t tool;
        double goal;
    } again[] = {{"reinstall", 4, 0.30}, {"repair", 5, 0.30}, {"upgrade 5 %", 6, 0.35}};
    for (const auto &row : again) {
        const double ratio = procedure > 0 ? median(tools[row.tool].times) / procedure : 0.0;
        std::printf("    goal %s <= %.2f x fresh: %.2f x %s\n", row.what, row.goal, ratio,
                    ratio <= row.goal ? "met" : "MISSED");
    }
    std::printf("    goal peak <= archive + 64 MiB = %.1f MiB: %.1f MiB %s\n", archiveMiB + 64,
                peakMiB, peakMiB <= archiveMiB + 64 ? "met" : "MISSED");
}

// orvexa_pack's command line for a corpus: every product text, naming files
// the corpus has (see giveNamedFiles).
QStringList packArguments(const QString &packer, const QString &image, const QString &product,
                          const QString &out) {
    return {packer,
            "--quiet",
            "--image",
            image,
            "--folder",
            product,
            "--app-chinese-name",
            "Orvexa股票",
            "--app-name",
            "orvexa.exe",
            "--setup-name",
            "orvexa_setup.exe",
            "--version",
            "1.0.0",
            "--publisher",
            "Orvexa",
            "--install-icon",
            "install.ico",
            "--uninstall-icon",
            "unInstall.ico",
            "-o",
            out};
}

// The packer refuses a product without the files its texts name: a corpus
// that lacks them gets small stand-ins.
bool giveNamedFiles(const QString &product) {
    for (const char *name : {"orvexa.exe", "install.ico", "unInstall.ico"}) {
        const QString path = product + QLatin1Char('/') + QLatin1String(name);
        if (!QFileInfo::exists(path) && !writeFile(path, QByteArray("stand-in\n"))) {
            return false;
        }
    }
    return true;
}

void packRounds(const Corpus &corpus, const QString &packer, const QString &image, int rounds) {
    struct Packer {
        QString label;
        std::function<Run(const QString &out)> run;
        std::function<qint64(const QString &out)> size;
        std::vector<double> times;
        qint64 bytes = 0;
    };
    const auto fileSize = [](const QString &out) { return QFileInfo(out).size(); };
    std::vector<Packer> packers;
    packers.push_back({QStringLiteral("orvexa_pack"),
                       [&](const QString &out) {
                           return runChild(packArguments(packer, image, corpus.product, out));
                       },
                       packageArchiveSize});
    packers.push_back({QStringLiteral("zip -9 -r"),
                       [&](const QString &out) {
                           return runChild({"zip", "-q", "-9", "-r", out, "."}, corpus.product);
                       },
                       fileSize});
    packers.push_back(
        {QStringLiteral("7zz a -tzip -mx=9"),
         [&](const QString &out) {
             return runChild({"7zz", "a", "-tzip", "-mx=9", out, "."}, corpus.product);
         },
         fileSize});
    const QString out = corpus.folder + QStringLiteral("/packed.zip");
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < packers.size(); ++i) {
            Packer &p = packers[(i + round) % packers.size()];
            QFile::remove(out);
            const Run run = p.run(out);
            if (run.status != 0) {
                std::printf("  %s failed (status %d)\n", qPrintable(p.label), run.status);
                continue;
            }
            p.times.push_back(run.seconds);
            p.bytes = p.size(out);
        }
    }
    QFile::remove(out);

    const double ourTime = median(packers[0].times);
    const double ourSize = double(packers[0].bytes);
    std::printf("  packing, median of %d rounds       time    pack/tool     size MB  pack/tool\n",
                rounds);
    for (const Packer &p : packers) {
        const double t = median(p.times);
        std::printf("    %-28s %7.2f s   %6.2f     %8.2f    %6.3f\n", qPrintable(p.label), t,
                    t > 0 ? ourTime / t : 0.0, p.bytes / 1e6,
                    p.bytes > 0 ? ourSize / p.bytes : 0.0);
    }
    const double sizeRatio = ourSize / packers[1].bytes;
    const double timeRatio = ourTime / median(packers[1].times);
    std::printf("    goal size <= 0.96 x zip -9: %.3f x %s; time <= 1.00 x zip -9: %.2f x %s\n",
                sizeRatio, sizeRatio <= 0.96 ? "met" : "MISSED", timeRatio,
                timeRatio <= 1.0 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == "--install-once") {
        return installOnce(args[2], args[3]);
    }
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    int rounds = 5;
    int packRoundCount = 1;
    bool pack = true;
    QString work = QDir::tempPath() + "/orv_install_bench";
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--rounds" && i + 1 < args.size()) {
            rounds = std::max(1, args[++i].toInt());
        } else if (args[i] == "--pack-rounds" && i + 1 < args.size()) {
            packRoundCount = std::max(1, args[++i].toInt());
        } else if (args[i] == "--no-pack") {
            pack = false;
        } else if (args[i].startsWith('-')) {
            // Anything else with a dash is a mistyped option, never a folder to fill.
            std::fprintf(
                stderr,
                "usage: install_bench [--rounds N] [--pack-rounds N] [--no-pack] [FOLDER]\n");
            return args[i] == "--help" || args[i] == "-h" ? 0 : 64;
        } else {
            work = args[i];
        }
    }
    work = QDir(work).absolutePath();
    QDir().mkpath(work);
    for (const char *tool : {"unzip", "bsdtar", "7zz", "zip"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::fprintf(stderr, "%s is missing: run scripts/setup\n", tool);
            return 1;
        }
    }
    // The procedure's registration reads and writes go to a private home.
    const QString home = work + "/home";
    QDir().mkpath(home);
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toLocal8Bit());
    qputenv("XDG_STATE_HOME", (home + "/.local/state").toLocal8Bit());
    // Its temporary files too: installations run by others on the machine
    // stay out of the way.
    QDir().mkpath(work + "/tmp");
    qputenv("TMPDIR", (work + "/tmp").toLocal8Bit());

    const QString image = work + "/image.bin";
    if (!QFileInfo::exists(image)) {
        QRandomGenerator random(10);
        QByteArray bytes(kImageBytes, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        if (!writeFile(image, bytes)) {
            return 1;
        }
    }
    const QString packer = QStringLiteral(ORV_PACK_PATH);

    std::vector<Corpus> corpora;
    corpora.push_back({QStringLiteral("example product"), work + "/example", 0.9});
    corpora.push_back({QStringLiteral("wine64 x86_64-windows DLLs"), work + "/wine", 0.7});
    corpora.push_back({QStringLiteral("many small files"), work + "/small", 1.0});
    for (Corpus &corpus : corpora) {
        corpus.product = corpus.folder + "/product";
        corpus.package = corpus.folder + "/orvexa_setup.exe";
        corpus.archive = corpus.folder + "/archive.zip";
        corpus.upgradeProduct = corpus.folder + "/upgrade/product";
        corpus.upgradePackage = corpus.folder + "/upgrade/orvexa_setup.exe";
        if (!QFileInfo::exists(corpus.product)) {
            std::printf("making the %s in %s ...\n", qPrintable(corpus.name),
                        qPrintable(corpus.product));
            const size_t which = &corpus - &corpora[0];
            const bool made = which == 0   ? makeExampleProduct(corpus.product)
                              : which == 1 ? copyWineDlls(corpus.product)
                                           : makeSmallFiles(corpus.product);
            if (!made) {
                QDir(corpus.product).removeRecursively();
                std::fprintf(stderr, "cannot make the %s (wine64 installed?)\n",
                             qPrintable(corpus.name));
                return 1;
            }
        }
        if (!giveNamedFiles(corpus.product)) {
            std::fprintf(stderr, "cannot write into %s\n", qPrintable(corpus.product));
            return 1;
        }
        countFiles(&corpus);
        // The package is made by the packer under test, again whenever the
        // packer is newer than the package.
        if (QFileInfo::exists(corpus.archive) && QFileInfo::exists(corpus.upgradePackage) &&
            QFileInfo(corpus.package).lastModified() > QFileInfo(packer).lastModified()) {
            continue;
        }
        const Run made = runChild(packArguments(packer, image, corpus.product, corpus.package));
        QStringList upgrade =
            packArguments(packer, image, corpus.upgradeProduct, corpus.upgradePackage);
        upgrade << "--version"
                << "1.1.0";
        if (made.status != 0 || !extractArchive(corpus.package, corpus.archive) ||
            !makeUpgradeProduct(corpus) || runChild(upgrade).status != 0) {
            std::fprintf(stderr, "cannot make the package of the %s\n", qPrintable(corpus.name));
            return 1;
        }
    }

    std::printf("%d-core machine, load average when starting: ", QThread::idealThreadCount());
    QFile load(QStringLiteral("/proc/loadavg"));
    std::printf("%s\n",
                load.open(QIODevice::ReadOnly) ? load.readLine().trimmed().constData() : "unknown");
    for (const Corpus &corpus : corpora) {
        std::printf("\n%s: %d files, %.1f MB; package archive %.1f MB\n", qPrintable(corpus.name),
                    corpus.files, corpus.bytes / 1e6, QFileInfo(corpus.archive).size() / 1e6);
        unpackRounds(corpus, app.applicationFilePath(), rounds);
        if (pack) {
            packRounds(corpus, packer, image, packRoundCount);
        }
    }
    return 0;
}

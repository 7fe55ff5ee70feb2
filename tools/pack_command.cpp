/*
 * Turns one command line into help text, a listing of a package, a check of a package, or a new
 * package. Building collects the product texts in a PackageInput, first from the config file and
 * then from the text options, checks them against the product folder, and passes the result to
 * writePackage. One option table drives the parser, the overriding and the emptiness check, so the
 * three stay in step. Results go to the out stream; errors, warnings and the progress line go to
 * err.
 */
#include "tools/pack_command.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTextStream>

#include "installer/package/config_file.h"
#include "installer/state/product_paths.h"
#include "tools/package_inspector.h"
#include "tools/package_writer.h"

namespace {

// Ties a command-line option to the ConfigInfo string it fills. The member pointer lets loops read
// or set the field without naming it.
struct TextOption {
    QString ConfigInfo::*member;
    const char *name;
    const char *description;
};

// A row added here gets its option, its override and its emptiness check without further code. The
// pointers in a row are string literals, so they stay valid for the whole run.
const TextOption kTextOptions[] = {
    {&ConfigInfo::appChineseName, "app-chinese-name", "Display name of the product."},
    {&ConfigInfo::appName, "app-name", "File name of the main executable, e.g. orvexa.exe."},
    {&ConfigInfo::setupName, "setup-name", "File name of the installer."},
    {&ConfigInfo::version, "version", "Product version."},
    {&ConfigInfo::publisher, "publisher", "Publisher (company name)."},
    {&ConfigInfo::installIcon, "install-icon", "Icon file inside the product folder."},
    {&ConfigInfo::unInstallIcon, "uninstall-icon", "Uninstall icon file name."},
};

// Finds the config key by comparing member pointers, so a problem message can name both the key
// and the option. A member that is not in kConfigFields gives a null string.
QString keyOf(QString ConfigInfo::*member) {
    for (const ConfigField &field : kConfigFields) {
        if (field.member == member) {
            return QLatin1String(field.key);
        }
    }
    return {};
}

// "packing: 12/452 files, 3.4/120.0 MB", rewritten in place at most ten
// times a second, and once more for the last file.
class ProgressLine {
public:
    // The clock starts here so that elapsed() is valid from the first call. The stream is held by
    // reference and must outlive this object.
    explicit ProgressLine(QTextStream &stream) : stream(stream) { clock.start(); }

    void show(int filesDone, int filesTotal, qint64 bytesDone, qint64 bytesTotal) {
        // The first call prints at once because shown is still false. After that, a call 40 ms
        // after the last printed one is dropped, while 452 of 452 gets through however soon it
        // comes.
        if (filesDone < filesTotal && shown && clock.elapsed() < 100) {
            return;
        }
        clock.restart();
        shown = true;
        // The carriage return moves back to the start of the line, so the new text overwrites the
        // old. Megabytes are decimal: 3400000 bytes print as 3.4.
        stream << "\rpacking: " << filesDone << '/' << filesTotal << " files, "
               << QString::number(bytesDone / 1e6, 'f', 1) << '/'
               << QString::number(bytesTotal / 1e6, 'f', 1) << " MB";
        // Without a newline the text could sit in the stream's buffer, and the line would not move
        // while packing.
        stream.flush();
    }

    // Ends the progress line so that the next message starts on a line of its own. It writes
    // nothing if no progress was ever shown, as with --quiet.
    void finish() {
        if (shown) {
            stream << '\n';
            stream.flush();
        }
    }

private:
    QTextStream &stream;
    QElapsedTimer clock;
    bool shown = false;
};

}  // namespace

// The modes are tested in a fixed order: help, inspect, verify, then build. The first one that is
// set decides, so --inspect given together with --verify or the build options only inspects.
int runPackCommand(const QStringList &arguments, QTextStream &out, QTextStream &err) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Builds an installer package: the program image, eight zero bytes, a ZIP archive of the\n"
        "product folder and a trailer with the product texts. The texts come from --config\n"
        "(a config.xml as the installer reads it) and the text options, which take precedence.\n"
        "Every product text is needed, and the main executable and the icons they name must be\n"
        "in the product folder. With --inspect, prints the trailer and archive listing of an\n"
        "existing package; with --verify, checks its layout and every entry's CRC-32."));
    // Declared as an ordinary option because parse() does not act on help by itself; the isSet
    // test below prints the text.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption image(QStringLiteral("image"),
                                   QStringLiteral("The installer program image."),
                                   QStringLiteral("file"));
    const QCommandLineOption folder(QStringLiteral("folder"),
                                    QStringLiteral("Folder with the product's files."),
                                    QStringLiteral("dir"));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("The package file to write."),
                                    QStringLiteral("file"));
    const QCommandLineOption config(QStringLiteral("config"),
                                    QStringLiteral("config.xml with the product texts."),
                                    QStringLiteral("file"));
    const QCommandLineOption inspect(QStringLiteral("inspect"),
                                     QStringLiteral("Print what the package holds."),
                                     QStringLiteral("package"));
    const QCommandLineOption verify(QStringLiteral("verify"),
                                    QStringLiteral("Check a package: layout and every entry's "
                                                   "CRC-32; exits 1 when it is damaged."),
                                    QStringLiteral("package"));
    const QCommandLineOption followLinks(
        QStringLiteral("follow-links"),
        QStringLiteral("Pack what links to folders point to (by default they are refused)."));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Show the reader's diagnostic log."));
    const QCommandLineOption quiet(QStringLiteral("quiet"),
                                   QStringLiteral("No progress line while packing."));
    parser.addOptions(
        {help, image, folder, output, config, inspect, verify, followLinks, verbose, quiet});
    // Entry i belongs to kTextOptions[i]. The override loop further down indexes both lists with
    // the same i, so the order must not change between them.
    QList<QCommandLineOption> textOptions;
    for (const TextOption &text : kTextOptions) {
        textOptions << QCommandLineOption(QLatin1String(text.name), QLatin1String(text.description),
                                          QStringLiteral("text"));
        parser.addOption(textOptions.last());
    }

    // parse() reports a bad option through its return value, where process() would print and end
    // the program itself. This keeps the exit code and the streams in this function's hands. It
    // also comes before the help test, so an unknown option next to --help is an error.
    if (!parser.parse(arguments)) {
        err << parser.errorText() << "\nSee --help.\n";
        return 2;
    }
    if (parser.isSet(help)) {
        out << parser.helpText();
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        err << "Unexpected argument: " << parser.positionalArguments().first() << "\nSee --help.\n";
        return 2;
    }
    // Switches off only debug messages of the default category; its warnings still appear.
    if (!parser.isSet(verbose)) {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    }

    if (parser.isSet(inspect)) {
        QString error;
        // inspectPackage writes as it reads, so a failure can come after part of the listing is
        // already in out.
        if (!inspectPackage(parser.value(inspect), out, &error)) {
            err << "orvexa_pack: " << error << '\n';
            return 1;
        }
        return 0;
    }

    if (parser.isSet(verify)) {
        QString error;
        if (!verifyPackage(parser.value(verify), out, &error)) {
            err << "orvexa_pack: " << QDir::toNativeSeparators(parser.value(verify))
                << " is damaged: " << error << '\n';
            return 1;
        }
        return 0;
    }

    // Stops at the first missing option. The long name is the last one in names(), so a missing
    // output is reported as --output and not as --o.
    for (const QCommandLineOption &required : {image, folder, output}) {
        if (!parser.isSet(required)) {
            err << "Missing --" << required.names().last() << ".\nSee --help.\n";
            return 2;
        }
    }
    PackageInput input;
    input.imagePath = parser.value(image);
    input.folder = parser.value(folder);
    input.outputPath = parser.value(output);
    // The config file has to be read before the text options are applied, or its values would
    // replace theirs.
    if (parser.isSet(config)) {
        QString error;
        if (!readConfigXmlFile(parser.value(config), &input.info, &error)) {
            err << "orvexa_pack: " << QDir::toNativeSeparators(parser.value(config)) << ": "
                << error << '\n';
            return 1;
        }
    }
    for (int i = 0; i < textOptions.size(); ++i) {
        // isSet, not a test for an empty value, decides here: an option given with an empty text
        // still replaces the config's text and is then reported as empty below.
        if (parser.isSet(textOptions[i])) {
            input.info.*kTextOptions[i].member = parser.value(textOptions[i]);
        }
    }
    input.followLinks = parser.isSet(followLinks);
    // An installed product shows these texts and starts these files: a
    // package without them would install an entry with an empty name or a
    // shortcut to nothing.
    QStringList problems;
    // Problems are collected instead of returned one by one, so a single run shows them all. A
    // text of spaces counts as empty.
    for (const TextOption &text : kTextOptions) {
        if ((input.info.*text.member).trimmed().isEmpty()) {
            problems << QStringLiteral("%1 is empty (--%2)")
                            .arg(keyOf(text.member), QLatin1String(text.name));
        }
    }
    // The name becomes the uninstall entry's key, a folder and file names.
    const product::NameProblem nameProblem = product::nameProblem(input.info.appChineseName);
    // A blank name is already in the list from the loop above, so it is not reported a second
    // time.
    if (!input.info.appChineseName.trimmed().isEmpty() && !nameProblem.isNull()) {
        problems << QStringLiteral(
                        "the product name \"%1\" (--app-chinese-name) cannot name "
                        "files and registry keys: %2")
                        .arg(product::printableName(input.info.appChineseName),
                             nameProblem.english);
    }
    const QDir productFolder(input.folder);
    // The name members are references into input.info, so the table sees the final texts after the
    // overrides and copies nothing.
    const struct {
        const QString &name;
        const char *what;
    } namedFiles[] = {
        {input.info.appName, "the main executable"},
        {input.info.installIcon, "the icon"},
        {input.info.unInstallIcon, "the uninstall icon"},
    };
    // If the folder does not exist, all three files would be reported missing for that one reason,
    // so the checks are skipped.
    if (productFolder.exists()) {
        for (const auto &named : namedFiles) {
            // Blank names are left to the emptiness check. isFile() is false for a directory, so a
            // folder with the icon's name does not pass.
            if (!named.name.trimmed().isEmpty() && !QFileInfo(productFolder, named.name).isFile()) {
                problems << QStringLiteral("%1 \"%2\" is not in the product folder %3")
                                .arg(QLatin1String(named.what), named.name,
                                     QDir::toNativeSeparators(input.folder));
            }
        }
    }
    // This return comes before writePackage is called, so a problem found here leaves the output
    // path untouched.
    if (!problems.isEmpty()) {
        for (const QString &problem : problems) {
            err << "orvexa_pack: " << problem << '\n';
        }
        err << "No package written.\n";
        return 1;
    }

    input.observer.warning = [&err](const QString &message) {
        err << "warning: " << message << '\n';
        err.flush();
    };
    // Must stay alive until writePackage returns, since the progress callback holds a reference to
    // it.
    ProgressLine progressLine(err);
    if (!parser.isSet(quiet)) {
        input.observer.progress = [&progressLine](int filesDone, int filesTotal, qint64 bytesDone,
                                                  qint64 bytesTotal) {
            progressLine.show(filesDone, filesTotal, bytesDone, bytesTotal);
        };
    }

    PackageSummary summary;
    QString error;
    const bool written = writePackage(input, &summary, &error);
    // Runs on success and on failure alike, before either prints, so the message does not end up
    // on the progress line.
    progressLine.finish();
    if (!written) {
        err << "orvexa_pack: " << error << '\n';
        return 1;
    }
    out << "Wrote " << QDir::toNativeSeparators(input.outputPath) << ": " << summary.entries
        << " entries, zipOffset " << summary.zipOffset << ", zipSize " << summary.zipSize
        << ", trailer " << summary.trailerSize << " bytes\n";
    // Only a note for whoever builds the package; the exit code is 0 with or without the file.
    if (!QFileInfo(productFolder, QStringLiteral("UnInstall.exe")).isFile()) {
        out << "No UnInstall.exe in the product folder: installations are removed by the "
               "installer's own uninstall (the maintenance copy each installation keeps, "
               "orvexa_setup --uninstall).\n";
    }
    return 0;
}

/*
 * Turns the program's arguments into one action with its options, and returns bad input as an
 * error text instead of printing or exiting. parseCommandLine builds the parser from kOptions, has
 * normalizeArguments rewrite the slash forms, then checks in a fixed order: syntax, stray
 * arguments, repeated values, help, version, and last the folder and log file. The first check
 * that settles the action returns, so options not yet reached keep their defaults. Relative paths
 * are resolved against the current directory at the time of the call.
 */
#include "installer/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include "installer/install_target.h"

namespace {

// Options whose words are given bilingually: administrators of our customers
// read the Chinese, scripts written elsewhere the English.
struct OptionText {
    // A null value marks a plain switch: it becomes an empty value name, and the parser then
    // expects no value after the option. The description is read as UTF-8, the other two as
    // Latin-1.
    const char *names;
    const char *value;
    const char *description;
};

// parseCommandLine looks options up by these same names, so a renamed entry must be renamed there
// too; the parser treats an unknown name as not set.
const OptionText kOptions[] = {
    {"silent", nullptr,
     "不显示任何窗口，按默认选项安装 / install without any window (also /S, /SILENT)"},
    {"dir", "DIR", "安装目录 / install into DIR (also /D=DIR, /DIR=DIR)"},
    {"no-desktop-shortcut", nullptr, "不创建桌面快捷方式 / no desktop shortcut"},
    {"no-start-menu", nullptr, "不创建开始菜单项 / no start-menu entries"},
    {"autorun", nullptr, "开机自启动 / start the program when the user logs in"},
    {"launch", nullptr, "安装完成后启动程序 / start the program when installed (with --silent)"},
    {"log", "FILE", "把带时间的日志写入 FILE / append a timestamped log to FILE (also /LOG=FILE)"},
    {"close-running", nullptr,
     "不询问即关闭正在运行的程序 / end running copies of the program without asking"},
    {"version", nullptr, "显示安装包的版本 / print the package's product and version"},
    {"help", nullptr, "显示本帮助 / print this help (also /?)"},
};

const char *const kDescription =
    "Orvexa股票 安装程序 / installer.\n"
    "不带参数时打开安装向导 / without options the wizard opens.\n"
    "退出码 / exit codes: 0 已安装 installed, 1 安装包或安装失败 package or installation "
    "failed,\n"
    "  2 程序正在运行 a running copy is in the way, 64 命令行参数错误 bad command line.";

// "/NAME=value" with NAME matched regardless of case: the value, or a null
// string when arg is not of that form.
QString slashValue(const QString &arg, const QString &name) {
    // The "=" belongs to the prefix, so "/DIR=x" does not match the name D and the order in which
    // the names are tried does not matter.
    const QString prefix = QLatin1Char('/') + name + QLatin1Char('=');
    if (!arg.startsWith(prefix, Qt::CaseInsensitive)) {
        return QString();
    }
    const QString value = arg.mid(prefix.size());
    // An empty value must not look like "no match": "/D=" becomes "--dir" with an empty value and
    // ends in "--dir needs a folder."
    return value.isNull() ? QString(QLatin1String("")) : value;
}

// Returns the absolute folder with native separators, or a null string with *error set. On success
// *error is not touched.
QString checkedInstallDir(const QString &given, QString *error) {
    if (given.trimmed().isEmpty()) {
        *error = QStringLiteral("--dir needs a folder.");
        return QString();
    }
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(given));
    const QString problem = installTargetProblem(absolute);
    // Both texts go into one arg call, so a "%2" typed as part of the folder is not replaced by
    // the problem.
    if (!problem.isEmpty()) {
        *error = QStringLiteral("--dir %1: %2; choose a folder inside it.").arg(given, problem);
        return QString();
    }
    return QDir::toNativeSeparators(absolute);
}

}  // namespace

QStringList normalizeArguments(const QStringList &arguments) {
    QStringList out;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (i == 0) {
            // The first argument is the program itself, which the parser skips; it must stay in
            // place and is not translated.
            out << arg;
        } else if (arg.compare(QLatin1String("/S"), Qt::CaseInsensitive) == 0 ||
                   arg.compare(QLatin1String("/SILENT"), Qt::CaseInsensitive) == 0) {
            out << QStringLiteral("--silent");
        } else if (arg == QLatin1String("/?")) {
            out << QStringLiteral("--help");
        } else if (!slashValue(arg, QStringLiteral("D")).isNull()) {
            // Option and value go out as two arguments, and the parser takes the second as the
            // value even when it starts with a dash.
            out << QStringLiteral("--dir") << slashValue(arg, QStringLiteral("D"));
        } else if (!slashValue(arg, QStringLiteral("DIR")).isNull()) {
            out << QStringLiteral("--dir") << slashValue(arg, QStringLiteral("DIR"));
        } else if (!slashValue(arg, QStringLiteral("LOG")).isNull()) {
            out << QStringLiteral("--log") << slashValue(arg, QStringLiteral("LOG"));
        } else {
            out << arg;
        }
    }
    return out;
}

CommandLine parseCommandLine(const QStringList &arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(kDescription));
    // Reads "-silent" as "--silent" instead of as a row of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionText &text : kOptions) {
        QStringList names{QString::fromLatin1(text.names)};
        if (qstrcmp(text.names, "help") == 0) {
            names << QStringLiteral("h") << QStringLiteral("?");
        }
        parser.addOption(QCommandLineOption(names, QString::fromUtf8(text.description),
                                            QString::fromLatin1(text.value)));
    }

    CommandLine line;
    // The help text names the program from the application object's arguments, so it needs that
    // object. It is filled before parsing so that an error result carries it too.
    if (QCoreApplication::instance()) {
        line.helpText = parser.helpText();
    }
    if (!parser.parse(normalizeArguments(arguments))) {
        line.action = CommandLine::Action::Error;
        line.error = parser.errorText();
        return line;
    }
    // Unknown slash options end up here, since the parser only knows dashes: "/FOO" gives
    // "Unexpected argument '/FOO'."
    if (!parser.positionalArguments().isEmpty()) {
        line.action = CommandLine::Action::Error;
        line.error = QStringLiteral("Unexpected argument '%1'.")
                         .arg(parser.positionalArguments().constFirst());
        return line;
    }
    // value() would silently take the last one given. Slash forms count as well: "/D=a --dir b"
    // holds two values for dir and is refused.
    for (const char *single : {"dir", "log"}) {
        if (parser.values(QLatin1String(single)).size() > 1) {
            line.action = CommandLine::Action::Error;
            line.error = QStringLiteral("--%1 is given more than once.").arg(single);
            return line;
        }
    }
    // Help wins over version, and both come before the folder is checked, so "--help" works beside
    // an unusable "--dir".
    if (parser.isSet(QStringLiteral("help"))) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        line.action = CommandLine::Action::Version;
        return line;
    }

    InstallOptions &options = line.options;
    if (parser.isSet(QStringLiteral("dir"))) {
        options.installDir = checkedInstallDir(parser.value(QStringLiteral("dir")), &line.error);
        if (options.installDir.isEmpty()) {
            line.action = CommandLine::Action::Error;
            return line;
        }
    }
    if (parser.isSet(QStringLiteral("log"))) {
        options.logFile = parser.value(QStringLiteral("log"));
        if (options.logFile.isEmpty()) {
            line.action = CommandLine::Action::Error;
            line.error = QStringLiteral("--log needs a file.");
            return line;
        }
        // Made absolute now, so a later change of the current directory does not move the log.
        options.logFile = QDir::current().absoluteFilePath(options.logFile);
    }
    // The first two switches turn a default off, the third turns one on: without any of them both
    // kinds of shortcut are made and autorun is not.
    options.choices.desktopShortcut = !parser.isSet(QStringLiteral("no-desktop-shortcut"));
    options.choices.startMenu = !parser.isSet(QStringLiteral("no-start-menu"));
    options.choices.autoRun = parser.isSet(QStringLiteral("autorun"));
    options.launch = parser.isSet(QStringLiteral("launch"));
    options.closeRunning = parser.isSet(QStringLiteral("close-running"));
    line.action = parser.isSet(QStringLiteral("silent")) ? CommandLine::Action::Silent
                                                         : CommandLine::Action::Wizard;
    return line;
}

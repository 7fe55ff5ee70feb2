/*
 * Turns an InstallRecord into text and back, and keeps that text in an installation's record
 * folder. recordText and parseRecord are two halves of one format and share the key tables and the
 * escaping, so a change to one side needs the matching change to the other. Reading goes from
 * readRecordText, which looks at the disk, to parseRecord for the whole record or to a short scan
 * for the scope. addPendingRemovals goes full circle: read, extend, write again. The path checks
 * decide which relative paths a record may name.
 */
#include "installer/state/install_record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "installer/state/product_paths.h"
#include "platform/file_system.h"

namespace {

// Compared byte for byte by parseRecord and readRecordScope: with another text here, records
// already on disk would be read as Damaged.
const char kHeader[] = "orvexa_setup record 1";
const char kRecordFolder[] = ".orvexa_setup";
// Far above what a product's record takes (about 100 bytes a file).
constexpr qint64 kMaxRecordSize = 64 << 20;

struct TextField {
    const char *key;
    QString ConfigInfo::*member;
};
// recordText writes the lines in this order; parseRecord finds a field by its key, so there the
// order does not matter. A renamed key would be passed over as unknown in records already written,
// and its field left at its default.
const TextField kProductFields[] = {
    {"product", &ConfigInfo::appChineseName},
    {"program", &ConfigInfo::appName},
    {"setup", &ConfigInfo::setupName},
    {"version", &ConfigInfo::version},
    {"publisher", &ConfigInfo::publisher},
    {"icon", &ConfigInfo::installIcon},
    {"uninstall-icon", &ConfigInfo::unInstallIcon},
};

struct ChoiceField {
    const char *key;
    bool RegistrationChoices::*member;
};
const ChoiceField kChoiceFields[] = {
    {"desktop-shortcut", &RegistrationChoices::desktopShortcut},
    {"start-menu", &RegistrationChoices::startMenu},
    {"autorun", &RegistrationChoices::autoRun},
};

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The fields must be escaped already: a raw tab or line feed in one would split it when the text
// is read back. An empty list gives the key alone, as for "options" with nothing chosen.
QByteArray line(const char *key, const QByteArrayList &fields) {
    QByteArray out(key);
    for (const QByteArray &field : fields) {
        out += '\t' + field;
    }
    return out + '\n';
}

bool fail(QString *problem, const QString &why) {
    if (problem) {
        *problem = why;
    }
    return false;
}

}  // namespace

QString recordFolderName() {
    return QLatin1String(kRecordFolder);
}

QString recordFolder(const QString &installDir) {
    return installDir + QLatin1Char('/') + recordFolderName();
}

QString recordPath(const QString &installDir) {
    return recordFolder(installDir) + QStringLiteral("/record");
}

QString maintenanceCopyName() {
#ifdef Q_OS_WIN
    return QStringLiteral("orvexa_setup.exe");
#else
    return QStringLiteral("orvexa_setup");
#endif
}

QString maintenanceCopyPath(const QString &installDir) {
    return recordFolder(installDir) + QLatin1Char('/') + maintenanceCopyName();
}

// Works on the UTF-8 bytes, so letters beyond ASCII, whose bytes are 0x80 or above, pass through
// unchanged. "50%" followed by a tab becomes "50%25%09": the tab is byte 9, high digit 0, low
// digit 9.
QByteArray escapeField(const QString &field) {
    const QByteArray utf8 = field.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        // Unsigned first: where char is signed, a UTF-8 byte such as 0xE8 would be negative and
        // count as below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '%') {
            out += '%';
            out += "0123456789ABCDEF"[byte >> 4];
            out += "0123456789ABCDEF"[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

bool unescapeField(const QByteArray &field, QString *out) {
    if (!field.contains('%')) {
        *out = QString::fromUtf8(field);
        return true;
    }
    QByteArray bytes;
    bytes.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            bytes += field[i];
            continue;
        }
        // Both digits must lie inside the field: for "%4" at its end, i + 2 equals the size and
        // high becomes -1, which leaves low at -1 as well, so the one test below catches either
        // bad digit.
        const int high = i + 2 < field.size() ? hexValue(field[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(field[i + 2]) : -1;
        if (low < 0) {
            return false;
        }
        // "%0A" gives 0 * 16 + 10 = 10, a line feed. The bytes are gathered first and decoded as
        // UTF-8 at the end, since one character may span several escapes.
        bytes += char(high * 16 + low);
        i += 2;
    }
    *out = QString::fromUtf8(bytes);
    return true;
}

// Compares just the first part of the path, ignoring case on every system: ".Orvexa_Setup/record"
// is refused, while "data/.orvexa_setup" and ".orvexa_setup2/a" pass.
bool isSafeRelativePath(const QString &path) {
    const int slash = path.indexOf(QLatin1Char('/'));
    return isPlainRelativePath(path) &&
           QStringView(path)
                   .left(slash < 0 ? path.size() : slash)
                   .compare(QLatin1String(kRecordFolder), Qt::CaseInsensitive) != 0;
}

bool isPlainRelativePath(const QString &path) {
    // Windows takes a backslash as a separator and a colon as part of a drive ("C:x"), so either
    // could lead out of the folder without a "/" for the loop below to split at. They are refused
    // on other systems too.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')) ||
        path.contains(QLatin1Char(':'))) {
        return false;
    }
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return false;
        }
    }
    // Part by part, without a list: records and journals name thousands.
    for (int start = 0;;) {
        const int slash = path.indexOf(QLatin1Char('/'), start);
        const QStringView part =
            QStringView(path).mid(start, slash < 0 ? path.size() - start : slash - start);
        // An empty part comes from "a//b" and from a trailing slash: in "a/" the last part starts
        // at 2, the end of the path, and has length 0.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) {
            return false;
        }
        if (slash < 0) {
            return true;
        }
        start = slash + 1;
    }
}

QByteArray recordText(const InstallRecord &record) {
    QByteArray text = QByteArray(kHeader) + '\n';
    for (const TextField &field : kProductFields) {
        text += line(field.key, {escapeField(record.product.*field.member)});
    }
    QByteArrayList chosen;
    for (const ChoiceField &choice : kChoiceFields) {
        if (record.choices.*choice.member) {
            chosen << choice.key;
        }
    }
    // Written even when nothing is chosen: parseRecord then sets the choices to false, whereas a
    // missing line would leave the defaults of RegistrationChoices.
    text += line("options", chosen);
    if (!record.installationId.isEmpty()) {
        text += line("installation", {escapeField(record.installationId)});
    }
    if (!record.folderIdentity.isEmpty()) {
        text += line("folder-identity", {escapeField(record.folderIdentity)});
    }
    // Must stay ahead of the "dir" and "file" lines: readRecordScope stops at the first of them
    // and would report a per-user installation.
    if (record.allUsers) {
        text += line("scope", {"all-users"});
    }
    text += line("created-folder", {record.createdFolder ? "yes" : "no"});
    text += line("created-parents", {QByteArray::number(record.createdParents)});
    for (const QString &path : record.registered) {
        text += line("registered", {escapeField(path)});
    }
    for (const QString &dir : record.dirs) {
        const QString identity = record.dirIdentities.value(dir);
        text += identity.isEmpty() ? line("dir", {escapeField(dir)})
                                   : line("dir", {escapeField(dir), escapeField(identity)});
    }
    for (const RecordedFile &file : record.files) {
        text += line("file", {QByteArray::number(file.size),
                              QByteArray::number(file.crc, 16).rightJustified(8, '0'),
                              escapeField(file.path)});
    }
    // After the files, and not counted by "end": older installers pass over
    // the lines they do not know (pending files, stamps).
    for (const RecordedFile &file : record.pending) {
        text += line("pending", {QByteArray::number(file.size),
                                 QByteArray::number(file.crc, 16).rightJustified(8, '0'),
                                 escapeField(file.path)});
    }
    // Goes through the files, not the hash, so that the lines keep the files' order and a stamp
    // whose file is no longer in the record is dropped.
    for (const RecordedFile &file : record.files) {
        const QString stamp = record.stamps.value(file.path);
        if (!stamp.isEmpty()) {
            text += line("stamp", {escapeField(stamp), escapeField(file.path)});
        }
    }
    text += line("end", {QByteArray::number(record.dirs.size() + record.files.size())});
    return text;
}

QString productOf(const InstallRecord &record) {
    return record.product.appChineseName.isEmpty() ? product::registryName()
                                                   : record.product.appChineseName;
}

// Fills a local record and assigns it to *record after the last check, so a refused text leaves
// the caller's record as it was. The size is checked before the text is split, which would copy it
// into many small arrays.
bool parseRecord(const QByteArray &text, InstallRecord *record, QString *problem) {
    if (text.size() > kMaxRecordSize) {
        return fail(problem, QStringLiteral("the record is too large"));
    }
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines.first() != kHeader) {
        return fail(problem, QStringLiteral("the record has no header"));
    }
    InstallRecord read;
    bool ended = false;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray &raw = lines.at(i);
        // The text ends with a line feed, so split gives one empty part after it; empty lines are
        // passed over wherever they stand.
        if (raw.isEmpty()) {
            continue;
        }
        if (ended) {
            return fail(problem, QStringLiteral("the record goes on after its end"));
        }
        const QList<QByteArray> parts = raw.split('\t');
        const QByteArray &key = parts.first();
        QStringList values;
        for (int k = 1; k < parts.size(); ++k) {
            QString value;
            if (!unescapeField(parts.at(k), &value)) {
                return fail(problem,
                            QStringLiteral("line %1 of the record is malformed").arg(i + 1));
            }
            values << value;
        }
        const QString first = values.value(0);
        bool known = false;
        for (const TextField &field : kProductFields) {
            if (key == field.key) {
                read.product.*field.member = first;
                known = true;
            }
        }
        if (known) {
            continue;
        }
        if (key == "options") {
            for (const ChoiceField &choice : kChoiceFields) {
                read.choices.*choice.member = values.contains(QLatin1String(choice.key));
            }
        } else if (key == "scope") {
            read.allUsers = first == QLatin1String("all-users");
        } else if (key == "created-folder") {
            read.createdFolder = first == QLatin1String("yes");
        } else if (key == "created-parents") {
            bool ok = false;
            read.createdParents = first.toInt(&ok);
            if (!ok || read.createdParents < 0 || read.createdParents > 64) {
                return fail(problem, QStringLiteral("the record's parent count is malformed"));
            }
        } else if (key == "installation") {
            read.installationId = first;
        } else if (key == "folder-identity") {
            read.folderIdentity = first;
        } else if (key == "registered") {
            read.registered << first;
        } else if (key == "dir" || key == "file" || key == "pending") {
            // A "dir" line starts with its path; a "file" or "pending" line has it third, after
            // size and checksum. A missing field reads as an empty path, which the check below
            // refuses.
            const QString path = values.value(key == "dir" ? 0 : 2);
            if (!isSafeRelativePath(path)) {
                return fail(problem, QStringLiteral("the record names a path outside the "
                                                    "installation: %1")
                                         .arg(path));
            }
            if (key == "dir") {
                read.dirs << path;
                if (!values.value(1).isEmpty()) {
                    read.dirIdentities.insert(path, values.value(1));
                }
                continue;
            }
            bool sizeOk = false;
            bool crcOk = false;
            RecordedFile file;
            file.path = path;
            file.size = values.value(0).toLongLong(&sizeOk);
            file.crc = values.value(1).toUInt(&crcOk, 16);
            if (!sizeOk || !crcOk || file.size < 0 || values.size() != 3) {
                return fail(problem,
                            QStringLiteral("line %1 of the record is malformed").arg(i + 1));
            }
            (key == "file" ? read.files : read.pending) << file;
        } else if (key == "stamp") {
            const QString path = values.value(1);
            if (!isSafeRelativePath(path) || values.size() != 2) {
                return fail(problem,
                            QStringLiteral("line %1 of the record is malformed").arg(i + 1));
            }
            read.stamps.insert(path, first);
        } else if (key == "end") {
            // Compares with what has been read up to here, so a folder or file line lost from the
            // middle is noticed too. Two folders and five files must give 7; pending files are
            // left out, as recordText leaves them out.
            if (first.toInt() != read.dirs.size() + read.files.size()) {
                return fail(problem, QStringLiteral("the record's count does not match"));
            }
            ended = true;
        }
        // Other keys come from later versions and are passed over.
    }
    // A text cut at a line's end has well-formed lines throughout; the missing closing line is
    // what gives it away.
    if (!ended) {
        return fail(problem, QStringLiteral("the record is cut short"));
    }
    *record = read;
    return true;
}

namespace {

// The record's text, read only from a regular file, never through a link.
RecordRead readRecordText(const QString &installDir, QByteArray *text, QString *problem) {
    const QString path = recordPath(installDir);
    // The folder is looked at as well as the record: a plain file could also be reached through a
    // folder entry that is itself a link.
    const platform::EntryKind folderKind =
        platform::entryKind(QDir::toNativeSeparators(recordFolder(installDir)).toStdWString());
    const platform::EntryKind kind =
        platform::entryKind(QDir::toNativeSeparators(path).toStdWString());
    if (folderKind == platform::EntryKind::Missing || kind == platform::EntryKind::Missing) {
        return RecordRead::Missing;
    }
    if (folderKind != platform::EntryKind::Directory || kind != platform::EntryKind::File) {
        fail(problem, QStringLiteral("the record is not a plain file"));
        return RecordRead::Damaged;
    }
    QFile file(path);
    // A record that is there but cannot be opened is Damaged, not Missing, so that a caller can
    // tell it from a folder without one.
    if (!file.open(QIODevice::ReadOnly)) {
        fail(problem, file.errorString());
        return RecordRead::Damaged;
    }
    if (file.size() > kMaxRecordSize) {
        fail(problem, QStringLiteral("the record is too large"));
        return RecordRead::Damaged;
    }
    *text = file.readAll();
    return RecordRead::Read;
}

}  // namespace

RecordRead readRecord(const QString &installDir, InstallRecord *record, QString *problem) {
    QByteArray text;
    const RecordRead read = readRecordText(installDir, &text, problem);
    if (read != RecordRead::Read) {
        return read;
    }
    return parseRecord(text, record, problem) ? RecordRead::Read : RecordRead::Damaged;
}

// Looks for no closing line, so Read here does not promise that readRecord accepts the same
// record. *allUsers is set once the text could be read, and stays as the caller had it when the
// record is Missing.
RecordRead readRecordScope(const QString &installDir, bool *allUsers) {
    QByteArray text;
    QString problem;
    const RecordRead read = readRecordText(installDir, &text, &problem);
    if (read != RecordRead::Read) {
        return read;
    }
    *allUsers = false;
    // The scope is among the lines before the folders and files.
    int start = text.indexOf('\n') + 1;
    if (start <= 0 || text.left(start - 1) != kHeader) {
        return RecordRead::Damaged;
    }
    while (start < text.size()) {
        int end = text.indexOf('\n', start);
        if (end < 0) {
            end = text.size();
        }
        const QByteArray line = text.mid(start, end - start);
        const QByteArray key = line.left(line.indexOf('\t'));
        if (key == "dir" || key == "file" || key == "end") {
            break;
        }
        if (key == "scope") {
            *allUsers = line.split('\t').value(1) == "all-users";
        }
        start = end + 1;
    }
    return RecordRead::Read;
}

// Reads, extends and rewrites the whole record; one that cannot be parsed is left as it is. A file
// whose path is not a safe relative one is passed over without making the result false.
bool addPendingRemovals(const QString &installDir, const QVector<RecordedFile> &files) {
    InstallRecord record;
    QString problem;
    if (readRecord(installDir, &record, &problem) != RecordRead::Read) {
        return false;
    }
    for (const RecordedFile &file : files) {
        bool known = false;
        // Also catches a path given twice in files, since the first one is in pending by then. The
        // entry already there keeps its size and checksum.
        for (const RecordedFile &already : record.pending) {
            known = known || already.path == file.path;
        }
        if (!known && isSafeRelativePath(file.path)) {
            record.pending << file;
        }
    }
    return platform::replaceFileDurably(
        QDir::toNativeSeparators(recordPath(installDir)).toStdWString(),
        recordText(record).toStdString());
}

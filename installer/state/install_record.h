#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include "installer/apply/registration.h"
#include "installer/package/config_info.h"

// The record of an installation: everything the installer made, so that a
// later installation, a move or a removal touches exactly that and nothing
// else. Kept with the installation, in its folder, at recordPath(); written
// when the installation is complete, replaced by the next one.
struct RecordedFile {
    QString path;  // relative to the installation folder, "/" separators
    qint64 size = 0;
    quint32 crc = 0;  // CRC-32 of the content, as the archive gives it
};

struct InstallRecord {
    ConfigInfo product;
    RegistrationChoices choices;
    // Tells this installation from every other one, copies included; kept
    // by upgrades and repairs, and written into the journal of a run, so
    // that a journal never moves files of another installation.
    QString installationId;
    // The installation folder's identity (platform::entryIdentity) when the
    // record was written: a record found in a folder of another identity
    // was copied or moved there, and the folders it says the installer made
    // are not the installer's.
    QString folderIdentity;
    // The installation folder itself was made by the installer, and so were
    // this many folders above it.
    bool createdFolder = false;
    int createdParents = 0;
    // Folders the installer made inside the installation folder, relative,
    // parents before their children.
    QStringList dirs;
    // Their identities when made or last installed into (missing for records
    // of older installers): only a folder of that identity is the one made.
    QHash<QString, QString> dirIdentities;
    QVector<RecordedFile> files;
    // Files of earlier installations that could not be removed when they
    // were to go (in use, an I/O error): every later run tries again.
    QVector<RecordedFile> pending;
    // The files' stamps (platform::stampText) when the record was written,
    // by path: a file whose stamp is unchanged since need not be read again
    // to know it is what the installer wrote. Missing for records of older
    // installers and for files that could not be looked at.
    QHash<QString, QString> stamps;
    // Shortcuts and entries written outside the folder, native paths, for
    // the log and the uninstaller.
    QStringList registered;
    // The installation is for all users: its entry, shortcuts and autorun
    // value are in the machine-wide places, and its upgrade and uninstall
    // need the rights to write them. Records without it are per user.
    bool allUsers = false;
};

// The product a record is of: the name it gives, or for a record that gives
// none (of an earlier installer), the one product those installed.
QString productOf(const InstallRecord &record);

// The folder inside an installation that holds its record and, while an
// installation runs, its staging and set-aside folders. Never part of a
// package.
QString recordFolderName();  // ".orvexa_setup"
QString recordFolder(const QString &installDir);
QString recordPath(const QString &installDir);
// The maintenance copy of the installer program each installation keeps in
// its record folder (the program without the package): the uninstall entry
// runs it to remove the installation.
QString maintenanceCopyName();  // "orvexa_setup" (".exe" on Windows)
QString maintenanceCopyPath(const QString &installDir);

// The record as text: a header line, "key<TAB>value" lines, fields with
// control characters and "%" written as %XX, and a closing line that counts
// the folders and files so that a record cut short is told from a whole one.
QByteArray recordText(const InstallRecord &record);

// Reads a record's text. A record that is cut short, too large, or names a
// path that is absolute, leaves the folder ("..") or lies in the record
// folder is refused as a whole (false, *problem says why): the caller then
// treats the folder as holding no record.
bool parseRecord(const QByteArray &text, InstallRecord *record, QString *problem);

enum class RecordRead { Missing, Damaged, Read };
// Reads the record of the installation in installDir (only a regular file,
// never through a link, at most a few MB).
RecordRead readRecord(const QString &installDir, InstallRecord *record, QString *problem);
// Reads only whether the record in installDir is of an installation for all
// users (its lines before the folders and files): a look at the scope does
// not parse thousands of file lines.
RecordRead readRecordScope(const QString &installDir, bool *allUsers);

// Adds files to the pending ones of the record in installDir (files that
// could not be removed); false when there is no usable record or it cannot
// be written. The record of a folder another installation moved away from
// is removed with it: nothing is added there.
bool addPendingRemovals(const QString &installDir, const QVector<RecordedFile> &files);

// True for a path relative to a folder that stays inside it: not empty, not
// absolute, no drive letter, no backslash, no empty, "." or ".." part, no
// control character.
bool isPlainRelativePath(const QString &path);
// The same, and not in the record folder: a path a package or a record may
// name.
bool isSafeRelativePath(const QString &path);

// "%" and control characters as %XX, everything else as UTF-8; and back
// (false for a malformed escape).
QByteArray escapeField(const QString &field);
bool unescapeField(const QByteArray &field, QString *out);

#pragma once

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// The journal of an installation in progress. Every change the installation
// makes to the system is written here, and on the disk, before it is made;
// each kind of change knows how to undo itself. A failure, or a kill at any
// instant, is therefore undone (before the commit) or completed (after it)
// from the journal, by the run that failed or by the next one. Undoing
// never deletes what the user had: a file set aside goes back to its place,
// and stays set aside (the journal kept) when its place is taken.
//
// The journal is a text file of one line per step, each line ending in its
// own CRC-32, so that a line cut short by a kill is told from a whole one.
// Its steps name folders that are checked again when it is read back: a
// damaged or hostile journal never makes the installer touch anything
// outside the installation folders it names, follow a link or enter a file
// system mounted inside them.
class InstallJournal {
public:
    enum class Kind {
        Begin,         // root: the installation folder; path: the previous one ("" for none);
                       // other: the account that runs it; data: the installation's id
        MakeDir,       // path: a folder made (inside the root, the root, or above it)
        RunFolder,     // path: the run's folder inside the record folder (staging, set-aside)
        SetAside,      // path: an entry of the previous installation; other: where it went
        Keep,          // root, path: a file of the user's; other: where it is kept, in the
                       // root's kept files' folder (it stays there after the commit)
        Place,         // path: a new file's place; other: the staged file; size
        PlaceFolder,   // path: a new folder's place; other: the staged folder, moved there
                       // whole; data: placedFolderData() of what it holds
        Registration,  // data: the registration as it was before (see registration.h)
        Remove,        // root, path: a file of the previous installation to delete after
                       // the commit when it still has size and crc (size -1: always)
        RemoveDir,     // root, path: a folder to remove after the commit when empty
        Commit,        // the installation is complete; what follows only tidies up
        Unregister,    // data: unregistrationData(): the shortcuts, entries and values an
                       // installation made, removed after the commit (an uninstall)
    };
    struct Step {
        Kind kind = Kind::Begin;
        QString root;
        QString path;
        QString other;
        qint64 size = -1;
        quint32 crc = 0;
        QByteArray data;
    };

    // file: the journal's path. trustFolder: the installation folder whose
    // record folder holds it, so that it is trusted when no one but those who
    // may change that folder could have written it; "" for a journal in the
    // user's own state folder (platform::installerStateDir()/journal), trusted
    // only when the user alone may write it.
    explicit InstallJournal(QString file, QString trustFolder = QString());

    QString fileName() const { return file; }
    const QVector<Step> &steps() const { return written; }
    bool committed() const;

    // When the steps written must reach the disk.
    enum class Flush {
        Now,            // before write returns
        WithNextWrite,  // with the next Flush::Now write: for steps whose
                        // changes are the installer's own folders alone,
                        // which a power loss may leave behind but a kill
                        // cannot
    };

    // Appends steps and returns once they are on the disk (or, with
    // Flush::WithNextWrite, with the system). False (nothing to undo for
    // them yet) when they cannot be written.
    bool write(const QVector<Step> &steps, Flush flush = Flush::Now);

    // Whether the account running now wrote the journal (a journal of an
    // older installer, which did not say, counts as this account's). The
    // registration a run changed is the running account's own: only that
    // account's run puts it back.
    bool writtenByThisAccount() const;

    // Reads a journal left by a run that did not finish. False, with the
    // reason, when there is none or it cannot be trusted.
    bool load(QString *problem);

    // Undoes the steps, newest first, and removes the journal when all are
    // undone. False when something could not be put back; the journal then
    // stays for the next run, with the steps that are left.
    bool rollBack();

    // After the commit: removes what an Unregister step names (only the
    // account that wrote the journal), deletes what the previous installation
    // left that the new one no longer has, the run's folder, then the journal. Safe to run
    // again after a kill. Returns how many files it deleted; *kept (when
    // given) counts those it kept because they changed since installed.
    // A file that cannot be deleted (held open, an I/O error) is scheduled
    // for deletion at restart where the system allows it, and added to the
    // record of its folder as pending, for every later run to try again;
    // *notRemoved (when given) receives its step, with data "restart" when a
    // restart deletes it.
    int complete(int *kept = nullptr, QVector<Step> *notRemoved = nullptr);

    // Removes a journal that holds nothing to undo.
    void discard();

private:
    QString file;
    QString trustFolder;
    QVector<Step> written;
    bool nameOnDisk = true;  // false after a first write that was not flushed
};

// The data of an Unregister step: the product, the installation's executable
// and what its record says it registered (see unregisterProduct).
QByteArray unregistrationData(const QString &productName, const QString &exeName,
                              const QStringList &registered);

// The data of a PlaceFolder step: the staged folder's identity
// (platform::entryIdentity), then what the folder holds, relative to it:
// its folders (parents first) and its files with their sizes. Undoing the step deletes
// those files (while they still have their sizes) and those folders (while
// empty), and leaves anything else put there since with its folders.
struct PlacedFolder {
    QString identity;
    QStringList folders;
    QVector<QPair<QString, qint64>> files;  // relative path, size
};
QByteArray placedFolderData(const PlacedFolder &folder);
bool readPlacedFolder(const QByteArray &data, PlacedFolder *folder);

// What an interrupted installation found at the start of a run came to.
enum class Recovery {
    Nothing,     // no journal: the last run ended as it should
    RolledBack,  // an unfinished installation was undone
    Completed,   // a committed installation was tidied up
    Failed,      // something could not be put back; nothing else may change
};
// Looks for the journal of an installation that did not finish and undoes
// or completes it. Must run under the lock of the installation folder dir,
// before anything else changes. Two journals are looked at: the folder's own
// (any account's run finishes another's), and the one older versions kept
// per user, when it names dir. A journal that names another folder than
// the one holding it (a copied installation), or another installation than
// the one whose record the folder holds, is not acted on: it is kept aside
// as "journal.unreadable".
Recovery recoverInterruptedInstallation(const QString &dir);

// The CRC-32 of a file's content; false when it cannot be read.
bool fileCrc32(const QString &path, quint32 *crc);

#pragma once
// Installations through the real procedure into folders that hold more than
// the product: the user's files, links, other file systems. Shared by the
// ownership tests.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include "installer/apply/install_procedure.h"
#include "support/qt_printers.h"
#include "support/zip_builder.h"

namespace ownership {

using testsupport::ZipEntry;

void writeFile(const QString &path, const QByteArray &data);

// Records what the procedure reports.
class Recorder : public InstallObserver {
public:
    void reportProgress(double) override {}
    void reportState(const QString &) override {}
    void reportPackageInfo(const ConfigInfo &) override {}
    void reportFailure(const QString &reason) override { failure = reason; }
    void reportKeptFiles(const QString &folder, const QStringList &files) override {
        keptFolder = folder;
        kept = files;
    }
    void reportNotRemoved(const QStringList &files, bool) override { notRemoved = files; }
    void reachedStep(const char *step) override {
        if (onStep) {
            onStep(step);
        }
    }
    std::function<void(const char *step)> onStep;
    QString failure;
    QString keptFolder;
    QStringList kept;
    QStringList notRemoved;
};

// Two versions of a product: the second drops lib/a.dll and docs/, changes
// the program and the quotes, and adds plugins/.
QList<ZipEntry> version1();
QList<ZipEntry> version2();

// Everything registration touches, as text: the uninstall entry, the
// shortcut files and the autorun values.
QStringList registrationState();

class OwnershipTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString at(const QString &relative) const { return tmp.path() + "/" + relative; }
    // No uninstall entry, shortcuts, autorun values or journal.
    static void clearRegistration();
    QString tempDir() const { return at("tmp"); }

    // A package around the entries, under a name of its own.
    QString packageOf(const QList<ZipEntry> &entries, const QString &name = "setup.exe");
    // A package whose trailer is cut off: every run of it fails before it
    // changes anything (it still finishes what a killed run left).
    QString brokenPackageOf(const QList<ZipEntry> &entries, const QString &name);
    // Installs and returns the failure ("" for none); what it reports of
    // kept files goes to lastKept.
    QString install(const QString &dir, const QList<ZipEntry> &entries,
                    const std::function<void(const char *step)> &onStep = {});
    // The folder of kept files in dir ("" when there is none; fails the
    // test when there are more).
    QString keptFolderIn(const QString &dir) const;

    // The folder as the user sees it, leaving out the product's own paths
    // (those of either version and the installer's record folder).
    QStringList userView(const QString &dir) const;

    // The files and folders of the package are in dir with their contents,
    // and the record names exactly the package's files.
    void expectInstalled(const QString &dir, const QList<ZipEntry> &entries);

    Recorder lastKept;
    QTemporaryDir tmp;
    QByteArray savedTmpDir;
    QSet<QString> productPaths;
};

}  // namespace ownership

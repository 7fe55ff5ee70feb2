#pragma once

// apply/: what an installation changes, each change a journaled step with
// its undo: the plan, the placement of files, the registration, the running
// copies, and the procedure.
//
// An installation from start to end, as its phases: what is installed is
// read (state/installed_state.h), the package is copied and checked
// (package_files.h), a plan is made of what changes (install_plan.h), and
// the plan is applied step by step through the journal (installation.h).

#include <QString>

#include "installer/apply/install_observer.h"
#include "installer/apply/registration.h"
#include "installer/package/config_info.h"
#include "installer/state/product_paths.h"

// Installs the package carried by the file at packagePath into installDir
// and registers it. The caller holds the InstallLock for the whole run.
// 1. reports progress 0.1; completes or undoes an installation that did not
//    finish (its journal), and refuses a folder that is surely a mistake;
// 2. copies the package file into a temporary work folder, reads its trailer,
//    writes the archive there (progress 0.3, "解包中...") and checks it;
// 3. plans where each file goes: the previous installation's files (by its
//    record) are replaced, the user's files are left alone, a link or a
//    file of the user's in the package's way stops the installation;
// 4. unpacks into a staging folder inside the installation folder (progress
//    0.6, "安装程序中...", then 0.6 + 0.4 k/n after each of the n entries);
// 5. pauses 500 ms, then moves the files into place one by one, each
//    replaced file set aside first; registers the product (uninstall entry,
//    shortcuts, autorun value) and writes the record; commits;
// 6. deletes what the previous installation had that the new one has not,
//    and the set-aside files.
// Every change is journaled before it is made, so that a failure or a kill
// at any moment is undone (or, after the commit, completed) by this run or
// the next. The chosen folder itself is never renamed, replaced or
// re-permissioned. Temporary files are always removed.
// Installing a package's version over an installed one is logged as an
// upgrade, a reinstall (the same version: every file of the package is put
// back, which repairs missing and damaged ones) or a downgrade, which is
// refused (installfailure::kDowngradeRefused) unless allowDowngrade.
// The package names the product (its appChineseName) whose uninstall entry,
// shortcuts and record are read and written; a name that cannot name them is
// refused (kUnsafeProductName). An entry of that name that names another
// publisher than the package's, or a folder whose record is of another product, is refused
// (kOtherPublisher, kFolderOfOtherProduct) unless force.
void runInstall(const QString &installDir, const QString &packagePath, InstallObserver *observer,
                const RegistrationChoices &choices = RegistrationChoices(),
                const ConfigInfo &fileConfigInfo = ConfigInfo(), bool allowDowngrade = false,
                bool force = false);

// The folder of the product's registered installation ("" when there is
// none): where an installation goes by default.
QString previousInstallDir(const QString &productName = product::registryName());

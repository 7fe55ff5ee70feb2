#pragma once

// Applies an install plan as journaled steps: the installer's own folders,
// the package unpacked into staging, the files moved into place, the
// registration, the record, the commit and what goes after it. A failure
// undoes every step through the journal; a kill is finished or undone by
// the next run.

#include <QString>
#include <QStringList>

#include "installer/apply/install_observer.h"
#include "installer/apply/install_plan.h"
#include "installer/apply/package_files.h"
#include "installer/apply/registration.h"
#include "installer/state/install_journal.h"
#include "installer/state/installed_state.h"

class Installation {
public:
    Installation(const InstalledState &installed, const InstallPlan &plan, PackageFiles &package,
                 const RegistrationChoices &choices, const ConfigInfo &fileConfigInfo,
                 InstallObserver *observer);

    // True when the installation committed and finished.
    bool apply();

private:
    bool begin();
    bool unpackIntoStaging();
    bool placeFiles();
    bool registerIt();
    bool writeRecord();
    bool placeOwnFile(const QString &draft, const QString &path, const QString &name);
    bool commit();
    bool flushMovedFolders() const;
    void finish();
    void fail(const char *reason);
    void fail(const QString &reason);
    // True, after undoing what was done, when the user cancelled.
    bool cancelled();

    const InstalledState &installed;
    const InstallPlan &plan;
    PackageFiles &package;
    const QString target;
    const RegistrationChoices choices;
    const ConfigInfo fileConfigInfo;
    InstallObserver *observer;
    InstallJournal journal;

    QString installationId;
    QStringList madeAbove;  // folders made for the installation folder, top first
    QString runFolder;
    QString maintenanceDraft;  // the maintenance copy in the run's folder; "" for none
    RegistrationResult registration;
};

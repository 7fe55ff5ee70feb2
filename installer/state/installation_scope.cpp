#include "installer/state/installation_scope.h"

#include <QDir>

#include "installer/state/install_record.h"
#include "platform/install_scope.h"
#include "platform/registration.h"

ScopedInstallation otherScopeInstallation(const QString &productName) {
    const bool runForAllUsers = platform::installScope() == platform::InstallScope::AllUsers;
    for (const bool entryForAllUsers : {false, true}) {
        QString dir;
        {
            const platform::ScopedInstallScope scope(entryForAllUsers
                                                         ? platform::InstallScope::AllUsers
                                                         : platform::InstallScope::CurrentUser);
            dir = QString::fromStdWString(
                platform::readUninstallEntry(productName.toStdWString()).installPath);
        }
        if (dir.isEmpty()) {
            continue;
        }
        InstallRecord record;
        QString problem;
        const bool allUsers =
            readRecord(QDir::fromNativeSeparators(dir), &record, &problem) == RecordRead::Read
                ? record.allUsers
                : entryForAllUsers;
        if (allUsers != runForAllUsers) {
            return {true, allUsers, QDir::toNativeSeparators(dir)};
        }
    }
    return {};
}

/*
 * Finds the product's installation of the scope this run is not for. The run's own scope is read
 * first; then the uninstall entry is looked up for the current user and for all users, in that
 * order, and the first installation whose scope differs is returned.
 */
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
        // The record's word beats the entry's place: a per-user record under an all-users entry
        // counts as per user.
        bool recordForAllUsers = false;
        const bool allUsers =
            readRecordScope(QDir::fromNativeSeparators(dir), &recordForAllUsers) == RecordRead::Read
                ? recordForAllUsers
                : entryForAllUsers;
        if (allUsers != runForAllUsers) {
            return {true, allUsers, QDir::toNativeSeparators(dir)};
        }
    }
    return {};
}

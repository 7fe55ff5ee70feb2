/*
 * Turns the platform's answer about why a path cannot be written into the FailureCause that
 * observers receive.
 */
#include "installer/apply/failure_cause.h"

#include "installer/state/owned_paths.h"
#include "platform/write_access.h"

FailureCause writeFailureCause(const QString &path) {
    FailureCause cause;
    // Set before the switch, so the path is named even when no cause is found.
    cause.path = path;
    switch (platform::writeBlock(systemPath(path))) {
        case platform::WriteBlock::PermissionDenied:
            cause.kind = FailureCause::Kind::PermissionDenied;
            break;
        case platform::WriteBlock::ReadOnlyFileSystem:
            cause.kind = FailureCause::Kind::ReadOnly;
            break;
        case platform::WriteBlock::NameTooLong:
            cause.kind = FailureCause::Kind::NameTooLong;
            break;
        // Leaves kind at its initial value.
        case platform::WriteBlock::None:
            break;
    }
    return cause;
}

// The observer must not be null; it is told even when no cause was found.
void reportWriteFailureCause(InstallObserver *observer, const QString &path) {
    observer->reportFailureCause(writeFailureCause(path));
}

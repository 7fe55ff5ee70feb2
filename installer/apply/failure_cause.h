#pragma once

#include <QString>

#include "installer/apply/install_observer.h"

// Why path (which need not exist) could not be made or written, as the
// system tells it without writing: permission, a read-only file system, a
// name too long; Unknown when none of them is the cause.
FailureCause writeFailureCause(const QString &path);

// Reports to observer why path could not be written (see writeFailureCause).
void reportWriteFailureCause(InstallObserver *observer, const QString &path);

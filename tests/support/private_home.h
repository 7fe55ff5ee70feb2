#pragma once

#include <QTemporaryDir>

namespace testsupport {

// Points HOME and the XDG config, data, cache and state folders at a fresh temporary
// folder for as long as the object lives, so a test program that installs or
// registers anything never reaches the user's own folders, however it is
// started (through CTest or by hand).
class PrivateHome {
public:
    PrivateHome();
    bool isValid() const { return home.isValid(); }
    QString path() const { return home.path(); }

private:
    QTemporaryDir home;
};

}  // namespace testsupport

#pragma once

// Windows only. The uninstall entry is written machine-wide when the user may
// (administrator rights) and under HKEY_CURRENT_USER otherwise; reading and
// clearing look in both. Wine runs every program as administrator, so tests
// stand in for a user without those rights by refusing machine-wide writes.
namespace platform {

// While `refuse` is true, writing the machine-wide uninstall entry fails as
// it does without administrator rights.
void refuseMachineWideWrites(bool refuse);

}  // namespace platform

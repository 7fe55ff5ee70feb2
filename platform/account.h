#pragma once

#include <string>

namespace platform {

// The account this process runs as, as a text that tells accounts apart:
// Linux the effective user id and the home folder (where the registration
// lives), Windows the user's SID.
std::wstring currentAccount();

// True when nobody but those who may change the folder at `folder` can
// change the entry at path: Linux, it belongs to root, to the effective
// user or to the folder's owner, and its group or others may write it only
// where they may write the folder too. Windows: true (the folder's ACL
// decides, and its entries inherit it).
bool writableOnlyByWritersOf(const std::wstring &path, const std::wstring &folder);

}  // namespace platform

#pragma once

// Unix file modes of files the installer creates.
namespace platform {

// The process's file mode creation mask (umask), as Unix mode bits, e.g.
// 022. Windows has no such mask: 0.
unsigned fileCreationMask();

}  // namespace platform

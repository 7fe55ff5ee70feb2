// Forced in front of every source by scripts/check-windows-macros: what
// <windows.h> leaves defined when NOMINMAX and WIN32_LEAN_AND_MEAN are not
// set, so that GCC refuses what Microsoft's compiler would refuse there.
//
// Microsoft's standard library is written to survive these macros, while
// libstdc++ undefines min and max as it is included; so the whole standard
// library comes in first and the macros after it.
#ifndef ORV_WINDOWS_MACROS_H_
#define ORV_WINDOWS_MACROS_H_

#ifdef __cplusplus
#include <bits/stdc++.h>
#endif

// minwindef.h without NOMINMAX.
#define min(a, b) (((a) < (b)) ? (a) : (b))
#define max(a, b) (((a) > (b)) ? (a) : (b))

// minwindef.h and windef.h.
#define near
#define far
#define NEAR
#define FAR
#define CONST const
#define VOID void
#define PASCAL
#define CALLBACK
#define WINAPI
#define APIENTRY
#define TRUE 1
#define FALSE 0
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef unsigned long DWORD;
typedef unsigned int UINT;
typedef long LONG;
typedef void *HANDLE;

// winnt.h, minwinbase.h, wingdi.h, winuser.h.
#define IN
#define OUT
#define OPTIONAL
#define DELETE (0x00010000L)
#define ERROR 0
#define IGNORE 0
#define INFINITE 0xFFFFFFFF
#define MAX_PATH 260

// objbase.h and rpcndr.h, pulled in without WIN32_LEAN_AND_MEAN.
#define interface struct
#define small char
#define hyper __int64

// winbase.h: a function-like macro that expands to nothing.
#define Yield()

// UNICODE builds: the generic names of the A/W function pairs.
#define GetMessage GetMessageW
#define SendMessage SendMessageW
#define PostMessage PostMessageW
#define CreateWindow CreateWindowW
#define GetObject GetObjectW
#define DrawText DrawTextW
#define LoadImage LoadImageW
#define CopyFile CopyFileW
#define MoveFile MoveFileW
#define DeleteFile DeleteFileW
#define CreateFile CreateFileW
#define CreateDirectory CreateDirectoryW
#define RemoveDirectory RemoveDirectoryW
#define GetCurrentDirectory GetCurrentDirectoryW
#define GetTempPath GetTempPathW
#define GetModuleFileName GetModuleFileNameW
#define GetUserName GetUserNameW
#define LoadLibrary LoadLibraryW
#define CreateEvent CreateEventW
#define CreateMutex CreateMutexW
#define FindText FindTextW
#define GetClassName GetClassNameW
#define GetCurrentTime() GetTickCount()

#endif  // ORV_WINDOWS_MACROS_H_

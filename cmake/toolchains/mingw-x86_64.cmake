# Cross-compiles for x86_64 Windows with mingw-w64. The posix thread model
# compilers give std::thread and std::mutex; -static keeps the programs free of
# the compiler's DLLs, so they run under Wine or on Windows as they are.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ORV_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

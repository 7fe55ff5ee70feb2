# Build rules for Windows, whatever the compiler. Included by the top-level
# CMakeLists.txt before any target is made.
if(NOT WIN32)
    return()
endif()

# Without these <windows.h> defines min and max as function-like macros
# (breaking std::numeric_limits<T>::max() and std::min) and pulls in most of
# the Windows headers, with more such macros (interface, small, ...).
# scripts/check-windows-macros keeps the sources compiling even without them.
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN)

if(MSVC)
    # The sources are UTF-8 without a byte order mark (the installer's Chinese
    # texts); without /utf-8 the compiler reads them in the system code page.
    add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:/utf-8>)
    # The engine's wrapper library (libcef_dll_wrapper) is built with the
    # static runtime, /MT and /MTd; everything linked with it must use the
    # same one. orv_platform is shared by both programs, so both use it.
    set(ORV_MSVC_RUNTIME "MultiThreaded$<$<CONFIG:Debug>:Debug>" CACHE STRING
        "MSVC runtime library of every target (matches the engine's wrapper library)")
    set(CMAKE_MSVC_RUNTIME_LIBRARY "${ORV_MSVC_RUNTIME}")
endif()

if(MINGW)
    # Small programs: every function and datum in a section of its own, and the
    # linker drops those nothing refers to (the static Qt is built the same way,
    # see scripts/setup-windows-qt).
    add_compile_options(-ffunction-sections -fdata-sections)
    add_link_options(-Wl,--gc-sections)
    # Optimised builds optimise for size, as the static Qt is: what users
    # download is mostly code, and the installer's time goes to inflating
    # (libdeflate, built on its own) and to the disk. Comes after the
    # configuration's -O2, so it wins. (Link-time optimisation was tried: the
    # cross compiler of Debian 12 fails inside it on this code.)
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-Os>)
endif()

# Ships a program without its debug information and symbols: they move to
# <program>.debug beside it, which the program names (a .gnu_debuglink
# section), so a debugger given both finds them. Microsoft's tool chain keeps
# them in a .pdb anyway.
function(orv_split_debug_info target)
    if(NOT MINGW)
        return()
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}>
                $<TARGET_FILE_NAME:${target}>.debug
        COMMAND ${CMAKE_OBJCOPY} --strip-all
                --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
                $<TARGET_FILE_NAME:${target}>
        WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
        COMMENT "Moving the debug information of ${target} to $<TARGET_FILE_NAME:${target}>.debug"
        VERBATIM)
endfunction()

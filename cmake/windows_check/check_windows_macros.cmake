# Writes BUILD_DIR/windows_check/build.ninja, which compiles the sources of
# the given folders once more, syntax only, with windows_macros.h forced in
# front of each, using the compile commands of a configured Linux build. Run
# by scripts/check-windows-macros:
#   cmake -DBUILD_DIR=build -DSOURCE_DIR=. -DFOLDERS="browser_subprocess;installer" -P this file
cmake_minimum_required(VERSION 3.25)

set(header ${CMAKE_CURRENT_LIST_DIR}/windows_macros.h)
set(database ${BUILD_DIR}/compile_commands.json)
if(NOT EXISTS ${database})
    message(FATAL_ERROR "no ${database}: configure the build first (scripts/build)")
endif()

# The check must itself be able to fail: a header whose macros do not reach
# the code (the standard library undefines them, for one) would pass anything.
set(canary ${BUILD_DIR}/windows_macros_canary.cpp)
file(WRITE ${canary} "#include <limits>\nint f() { return std::numeric_limits<int>::max(); }\n")
execute_process(COMMAND c++ -std=c++17 -fsyntax-only -include ${header} ${canary}
                RESULT_VARIABLE canary_result OUTPUT_QUIET ERROR_QUIET)
file(REMOVE ${canary})
if(canary_result EQUAL 0)
    message(FATAL_ERROR "windows_macros.h does not make std::numeric_limits<int>::max() fail")
endif()

# One ninja edge per source: the source's own compile command without its
# object file, syntax only, with the header forced in; a stamp file records
# success and a depfile the headers it read, so a rerun checks only what changed.
set(out_dir ${BUILD_DIR}/windows_check)
file(MAKE_DIRECTORY ${out_dir})
set(ninja "rule check\n")
string(APPEND ninja "  command = cd $dir && $cmd -fsyntax-only -include ${header} -MD -MF $out.d -MT $out && touch $out\n")
string(APPEND ninja "  depfile = $out.d\n  deps = gcc\n  description = windows macros: $name\n\n")
file(READ ${database} json)
string(JSON count LENGTH "${json}")
math(EXPR last "${count} - 1")
set(checked 0)
foreach(i RANGE ${last})
    string(JSON file GET "${json}" ${i} file)
    set(wanted FALSE)
    foreach(folder IN LISTS FOLDERS)
        if(file MATCHES "^${SOURCE_DIR}/${folder}/")
            set(wanted TRUE)
        endif()
    endforeach()
    if(NOT wanted)
        continue()
    endif()
    string(JSON directory GET "${json}" ${i} directory)
    string(JSON command GET "${json}" ${i} command)
    string(REGEX REPLACE " -o [^ ]+" "" command "${command}")
    string(REPLACE "$" "$$" command "${command}")
    file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
    string(APPEND ninja "build ${out_dir}/${i}.ok: check ${file} | ${header}\n")
    string(APPEND ninja "  dir = ${directory}\n  cmd = ${command}\n  name = ${name}\n")
    math(EXPR checked "${checked} + 1")
endforeach()
if(checked EQUAL 0)
    message(FATAL_ERROR "no sources of ${FOLDERS} in ${database}")
endif()
# Rewritten only when it changes, so ninja keeps what it knows.
file(CONFIGURE OUTPUT ${out_dir}/build.ninja CONTENT "${ninja}" @ONLY)
message("${checked} sources to check in ${out_dir}")

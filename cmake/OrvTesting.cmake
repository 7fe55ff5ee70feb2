# Test registration helpers. Every test runs with its own HOME and XDG folders
# (and folder for the entries of installations for all users) inside the
# build tree, so nothing a test does can reach the user's or the machine's
# real files, and with Qt's offscreen platform so no display is needed.
find_package(GTest REQUIRED)
include(GoogleTest)

set(ORV_TEST_ROOT ${CMAKE_BINARY_DIR}/test-homes)

function(orv_test_environment out name)
    set(home ${ORV_TEST_ROOT}/${name})
    file(MAKE_DIRECTORY ${home}/config ${home}/data ${home}/cache ${home}/state ${home}/runtime)
    file(CHMOD ${home}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    set(${out}
        "HOME=${home}"
        "XDG_CONFIG_HOME=${home}/config"
        "XDG_DATA_HOME=${home}/data"
        "XDG_CACHE_HOME=${home}/cache"
        "XDG_STATE_HOME=${home}/state"
        "XDG_RUNTIME_DIR=${home}/runtime"
        "ORVEXA_SETUP_SYSTEM_DIR=${home}/system-entries"
        "QT_QPA_PLATFORM=offscreen"
        "ORV_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
        PARENT_SCOPE)
endfunction()

# A GoogleTest program: each test case becomes its own CTest test. Extra
# arguments are test properties for every case, e.g. RUN_SERIAL TRUE.
# gtest_discover_tests flattens a list-valued ENVIRONMENT property down to its
# first entry, so the environment is applied by running the program through
# env(1) instead; that also covers the discovery run.
function(orv_add_gtest target)
    orv_test_environment(env ${target})
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "env;${env}")
    gtest_discover_tests(${target}
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 300 ${ARGN})
endfunction()

# A QtTest program (widgets): one CTest test.
function(orv_add_qtest target)
    orv_test_environment(env ${target})
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300 ${ARGN})
endfunction()

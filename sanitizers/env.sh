# shellcheck shell=bash
# Sourced by the scripts that build the tree with AddressSanitizer and
# UndefinedBehaviorSanitizer and run its tests: the sanitizers' run-time
# options and the configuration of such a build. Any memory error, leak or
# undefined behaviour in our code fails the test that hit it. Qt, QuaZIP and
# libnode are not instrumented; leaks inside them are suppressed by
# sanitizers/lsan.supp, never leaks of our own code.

orv_sanitizers_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The test programs already run at build time, when their tests are listed.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_init_order=1:check_initialization_order=1:detect_stack_use_after_return=1:print_suppressions=0:fast_unwind_on_malloc=0"
export LSAN_OPTIONS="suppressions=$orv_sanitizers_dir/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$orv_sanitizers_dir/ubsan.supp"

# orv_configure_sanitizer_build SOURCE_DIR BUILD_DIR [CMAKE_ARGUMENT...]
# No dynamic-type (vptr) checks: V8 (libnode) has no run-time type information,
# so checked code could not link against it, and libnode runs our checked
# inline library code on its own objects when it loads.
orv_configure_sanitizer_build() {
  local source=$1 build=$2
  shift 2
  local flags="-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DORV_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" "$@"
}

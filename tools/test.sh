#!/usr/bin/env bash
# Builds everything and runs every test: the unit tests, the host harness
# against the built plug-in binary, and the same again under AddressSanitizer +
# UndefinedBehaviorSanitizer and under ThreadSanitizer. Windows and editor tests
# need an X display; a virtual one is started here.
#
#   tools/test.sh                 everything
#   SARNITH_SANITIZERS=0 tools/test.sh   the plain build only
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh" --deps

run_suite() {
    local name=$1; shift
    local dir="$root/build${name:+-$name}"
    echo "=== build${name:+ ($name)}"
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$dir" -j8
    echo "=== tests${name:+ ($name)}"
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --test-dir "$dir" --output-on-failure -j8 --timeout 600
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1 suppressions=$root/tests/tsan.supp}

run_suite ""

if [ "${SARNITH_SANITIZERS:-1}" != 0 ]; then
    # The benchmarks and the artwork tool gain nothing from sanitizers.
    run_suite asan -DSARNITH_SANITIZE=address -DSARNITH_BUILD_EXTRAS=OFF
    run_suite tsan -DSARNITH_SANITIZE=thread -DSARNITH_BUILD_EXTRAS=OFF
fi

# --- Windows ------------------------------------------------------------------
# The 64-bit Windows DLL, cross-built with MinGW-w64 into build-windows/ and
# tested under wine; its output is compared with the plain build above.
# SARNITH_WINDOWS=0 skips it.
if [ "${SARNITH_WINDOWS:-1}" != 0 ]; then
    SARNITH_BUILD_DIR="$root/build" "$root/tools/build-windows.sh" --test
fi
# ------------------------------------------------------------------------------

# --- Fuzzing ------------------------------------------------------------------
# State restore under libFuzzer: its own clang build in build-fuzz/, a bounded run.
echo "=== fuzz (state restore)"; "$root/tools/fuzz.sh"
# ------------------------------------------------------------------------------

echo "All tests passed."

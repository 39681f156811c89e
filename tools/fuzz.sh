#!/usr/bin/env bash
# Feeds arbitrary bytes to the plug-in's state restore (libFuzzer) under
# AddressSanitizer + UndefinedBehaviorSanitizer. libFuzzer needs clang, so this
# has a build directory of its own (build-fuzz/) next to the g++ builds. The run
# starts from the committed seeds in tests/fuzz/corpus/; inputs it finds go to
# build-fuzz/corpus/, a failing input to build-fuzz/findings/.
#
#   tools/fuzz.sh               200000 inputs, under two minutes (what CI runs)
#   tools/fuzz.sh --runs N      N inputs
#   tools/fuzz.sh --time S      for S seconds
#
# Reproduce a finding: build-fuzz/tests/fuzz/sarnith_state_fuzzer FILE
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${SARNITH_FUZZ_BUILD_DIR:-"$root/build-fuzz"}
limit=(-runs=200000)

case "${1:-}" in
    "") ;;
    --runs) limit=(-runs="${2:?--runs needs a number}") ;;
    --time) limit=(-max_total_time="${2:?--time needs seconds}") ;;
    *) echo "usage: $0 [--runs N | --time SECONDS]" >&2; exit 2 ;;
esac

cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DSARNITH_BUILD_TESTS=OFF -DSARNITH_SANITIZE=address -DSARNITH_FUZZ=ON >/dev/null
cmake --build "$build_dir" --target sarnith_state_fuzzer -j8

# New inputs go to the first corpus directory, so the committed seeds stay as they are.
mkdir -p "$build_dir/corpus" "$build_dir/findings"
start=$SECONDS
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
"$build_dir/tests/fuzz/sarnith_state_fuzzer" "$build_dir/corpus" "$root/tests/fuzz/corpus" \
    -dict="$root/tests/fuzz/state.dict" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build_dir/findings/" -verbosity=0 -print_final_stats=1 "${limit[@]}"
echo "State fuzzer: no findings in $((SECONDS - start)) s."

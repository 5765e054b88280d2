#!/usr/bin/env bash
# Runs every test: the normal build, the AddressSanitizer + UndefinedBehavior-
# Sanitizer build, the concurrency tests under ThreadSanitizer, and a short
# run of every fuzz target. Set NETZELAPI_QUICK=1 to run the normal build only.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

scripts/setup.sh

configure_and_test() {
    local dir=$1 label=$2; shift 2
    echo "=== $dir ===" >&2
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    local args=(--test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600)
    if [[ -n $label ]]; then args+=(-L "$label"); fi
    ctest "${args[@]}"
}

export NETZELAPI_TIME_SCALE=0
configure_and_test build "" -DCMAKE_BUILD_TYPE=RelWithDebInfo
[[ ${NETZELAPI_QUICK:-0} == 1 ]] && exit 0

ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    configure_and_test build-asan "" -DCMAKE_BUILD_TYPE=Debug \
        -DNETZELAPI_SANITIZE=address,undefined -DNETZELAPI_BUILD_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    configure_and_test build-tsan concurrency -DCMAKE_BUILD_TYPE=Debug \
        -DNETZELAPI_SANITIZE=thread -DNETZELAPI_BUILD_BENCH=OFF -DNETZELAPI_BUILD_TOOLS=OFF

# Fuzz targets: a bounded run each.
echo "=== build-fuzz ===" >&2
CC=clang CXX=clang++ cmake -S "$root" -B build-fuzz -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNETZELAPI_BUILD_FUZZ=ON -DNETZELAPI_BUILD_TESTS=OFF -DNETZELAPI_BUILD_BENCH=OFF \
    -DNETZELAPI_BUILD_TOOLS=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"
fuzzers=$(find build-fuzz -maxdepth 2 -type f -name '*_fuzz' -perm -u+x | sort)
fuzz_passed=0
for fuzzer in $fuzzers; do
    echo "fuzz: $(basename "$fuzzer")" >&2
    corpus=$(mktemp -d)
    "$fuzzer" -max_total_time="${NETZELAPI_FUZZ_SECONDS:-30}" -rss_limit_mb=2048 "$corpus" 2>fuzz.log \
        || { tail -50 fuzz.log >&2; rm -rf "$corpus"; exit 1; }
    rm -rf "$corpus"
    fuzz_passed=$((fuzz_passed + 1))
done
rm -f fuzz.log
echo "fuzz: ${fuzz_passed} passed, 0 failed"

#!/bin/sh
# Builds everything with AddressSanitizer (leak detection on) and UndefinedBehaviorSanitizer into build-sanitize/
# (or $BUILD_DIR) and runs every test there: scripts/sanitize.sh [ctest options...]
# A finding fails the test whose process made it. The suppressions name libraries outside the project only.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
dir=${BUILD_DIR:-build-sanitize}
BUILD_DIR=$dir scripts/build.sh -DVUMBLE_SANITIZE=ON

export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitize.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$dir"
ctest --output-on-failure -j"$(nproc)" "$@"

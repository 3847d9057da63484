#!/bin/sh
# Installs what is needed, builds and runs every test: ./test.sh
set -eu
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh
cd "${BUILD_DIR:-build}"
ctest --output-on-failure -j"$(nproc)" "$@"

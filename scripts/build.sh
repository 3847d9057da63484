#!/bin/sh
# Configures and builds into build/ (or $BUILD_DIR): scripts/build.sh [-DOPTION=value...] [TARGET...]
# Without targets everything is built, the tests included; `scripts/build.sh vumble` builds only the program.
set -eu
cd "$(dirname "$0")/.."
dir=${BUILD_DIR:-build}
options=""
targets=""
for arg in "$@"; do
  case $arg in
    -D*) options="$options $arg" ;;
    *) targets="$targets --target $arg" ;;
  esac
done
# shellcheck disable=SC2086
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} $options >/dev/null
# shellcheck disable=SC2086
cmake --build "$dir" -j"$(nproc)" $targets

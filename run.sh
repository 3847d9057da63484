#!/bin/sh
# Installs what is needed, builds the program alone and starts it: ./run.sh [URL]
set -eu
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh vumble
exec "${BUILD_DIR:-build}/vumble" "$@"

#!/bin/sh
# Installs what is needed, builds and starts VumbleDownloader: ./run.sh [URL]
set -eu
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh
exec build/vumble "$@"

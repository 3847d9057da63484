#!/bin/sh
# Builds the screenshot tool and takes pictures of the main window under Xvfb:
#   scripts/screenshot.sh [OUTPUT_DIR]   (default: build-screenshot/)
# Writes main.png (the window) and menu.png (the same with the list menu open).
set -eu
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build-screenshot}")
dir=${BUILD_DIR:-build}
mkdir -p "$out"
cmake -S . -B "$dir" -G Ninja >/dev/null
cmake --build "$dir" --target tool_Screenshot
tool=$(realpath "$dir/tests/tool_Screenshot")
shoot() {
  png=$1
  shift
  xvfb-run -a -s '-screen 0 1024x600x24' sh -c "
    QT_QPA_PLATFORM=xcb '$tool' --seconds 4 $* &
    pid=\$!
    sleep 2.5
    import -window root '$png'
    wait \$pid"
}
shoot "$out/main.png"
shoot "$out/menu.png" --menu MenuList
echo "$out/main.png"
echo "$out/menu.png"

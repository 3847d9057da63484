#!/bin/sh
# Shows the program at work without the real services: scripts/try.sh [DIR]
#
# Builds the program and a local fake of both services, starts the fake on 127.0.0.1 and makes a program
# folder DIR/vumble/ (DIR: a new temporary folder unless given) with the program, its help file and a settings
# file that names the fake as the proxy, signs in to NicoVideo with the fake's test account, downloads into
# DIR without asking and ends the program when nothing is left to download. The program then starts with a
# YouTube address of the fake, and a second start hands it a NicoVideo address, as a user would. It runs as it
# always does (window, list, log, sign-in through its hidden browser); without a display it runs offscreen.
# When it has ended, the fake is ended too and the downloaded files are listed.
# BUILD_DIR names another build folder; SKIP_BUILD=1 takes it as it is (the tests do).
set -eu
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}

if [ -z "${SKIP_BUILD:-}" ]; then
  scripts/setup.sh
  scripts/build.sh vumble tool_TryServices
fi

if [ $# -gt 0 ]; then
  mkdir -p "$1"
  dir=$(cd "$1" && pwd)
  # Files of an earlier try would make the program ask where to save.
  if [ -n "$(ls -A "$dir")" ]; then
    echo "$dir is not empty: give a new or empty folder." >&2
    exit 1
  fi
else
  dir=$(mktemp -d "${TMPDIR:-/tmp}/vumble-try.XXXXXX")
fi
prog="$dir/vumble"
mkdir -p "$prog"
cp "$build/vumble" "$build/help.txt" "$prog/"

fake_pid=""
program_pid=""
stop() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  [ -z "$fake_pid" ] || kill "$fake_pid" 2>/dev/null || true
}
trap stop EXIT
trap 'exit 130' INT TERM HUP

# wait_for PID LOG MESSAGE GREP-ARGUMENTS...: waits (a minute at most, and while PID runs) until grep finds its
# line; else says MESSAGE, shows LOG and ends the script.
wait_for() {
  pid=$1 log=$2 message=$3
  shift 3
  tries=0
  until grep -q "$@" 2>/dev/null; do
    tries=$((tries + 1))
    if [ $tries -gt 600 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "$message:" >&2
      cat "$log" >&2
      exit 1
    fi
    sleep 0.1
  done
}

fake_log="$dir/fake-services.log"
"$build/tests/tool_TryServices" >"$fake_log" 2>&1 &
fake_pid=$!
wait_for "$fake_pid" "$fake_log" "The fake services did not start" -x ready "$fake_log"
value() { sed -n "s/^$1=//p" "$fake_log" | head -n 1; }

cat >"$prog/vumble.ini" <<EOF
[NET]
UseProxy=1
ProxyServer=127.0.0.1
ProxyPort=$(value proxy-port)
[OPTIONS]
NicoVideoAccount=$(value nicovideo-account)
NicoVideoPassword=$(value nicovideo-password-stored)
AutoDownload=1
DefaultFolderPath=$dir/
AutoClose=1
UpdateCheck=0
EOF

# The program's per-user data (its browser's cookies, its registry) stays in DIR, so every try signs in anew
# and the user's own is left alone. The fake ends the sign-in's TLS with its own certificate authority.
run() {
  env -u http_proxy -u https_proxy -u HTTP_PROXY -u HTTPS_PROXY -u ALL_PROXY -u all_proxy -u no_proxy -u NO_PROXY \
    XDG_CONFIG_HOME="$dir/.user/config" XDG_CACHE_HOME="$dir/.user/cache" \
    CURL_CA_BUNDLE="$(value ca-file)" "$@"
}
if [ -z "${QT_QPA_PLATFORM:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: the program runs offscreen."
  QT_QPA_PLATFORM=offscreen
  export QT_QPA_PLATFORM
fi

echo "Program folder: $prog"
echo "Starting it with $(value youtube)"
run "$prog/vumble" "$(value youtube)" >"$dir/vumble.log" 2>&1 &
program_pid=$!
# Its first request shows that it is up and takes hand-overs (the fake's header names the address too).
wait_for "$program_pid" "$dir/vumble.log" "The program did not come up" -E "^GET [^ ]*www\.youtube\.com/watch" "$fake_log"
echo "Handing it $(value nicovideo)"
run "$prog/vumble" "$(value nicovideo)" >>"$dir/vumble.log" 2>&1

status=0
wait "$program_pid" || status=$?
program_pid=""
kill "$fake_pid" 2>/dev/null || true
wait "$fake_pid" 2>/dev/null || true
fake_pid=""

echo "The program ended (exit code $status). What it asked the fake services: $fake_log"
echo "Downloaded into $dir/:"
found=0
for f in "$dir"/*; do
  [ -f "$f" ] || continue
  case $f in *.log) continue ;; esac
  echo "  $(basename "$f") ($(wc -c <"$f") bytes)"
  found=$((found + 1))
done
if [ $found -lt 2 ] || [ $status -ne 0 ]; then
  echo "Not both downloads succeeded; the program's output: $dir/vumble.log" >&2
  exit 1
fi

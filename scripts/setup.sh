#!/bin/sh
# Installs what the program, its tests and its benchmarks need, on Debian 12, as root.
set -eu
packages="cmake ninja-build g++ pkg-config qt6-base-dev libcurl4-openssl-dev zlib1g-dev libpcre2-dev
libxml2-dev libgtest-dev libgmock-dev libbenchmark-dev nginx-light tinyproxy curl ca-certificates openssl libssl-dev
xvfb xauth openbox libxcb1-dev libxtst6 fonts-nanum imagemagick qt6-translations-l10n locales"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing
fi
# A Korean legacy locale: the tests run the program's texts under it.
if ! locale -a 2>/dev/null | grep -qix 'ko_KR.cp949'; then
  localedef -i ko_KR -f CP949 ko_KR.CP949
fi

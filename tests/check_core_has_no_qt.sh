#!/bin/sh
# Fails when a file of the GUI-free core includes a Qt header.
cd "$1" || exit 2
if grep -rnE '#[[:space:]]*include[[:space:]]*[<"](Q[A-Za-z]+|Qt[A-Za-z]*/)' support net queue platform; then
  echo "the core includes Qt" >&2
  exit 1
fi
exit 0

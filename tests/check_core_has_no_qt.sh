#!/bin/sh
# Fails when a file of the GUI-free core (the site engine included) includes a Qt header, when the site engine
# includes something of the Qt program (app/, dialogs/), or when the dialogs include something of the program
# beyond the Qt side of the platform seams (app/qt/).
cd "$1" || exit 2
status=0
if grep -rnE '#[[:space:]]*include[[:space:]]*[<"](Q[A-Za-z]+|Qt[A-Za-z]*/)' support net queue platform sites; then
  echo "the core includes Qt" >&2
  status=1
fi
if grep -rnE '#[[:space:]]*include[[:space:]]*[<"](app|dialogs)/' sites; then
  echo "the site engine includes the Qt program" >&2
  status=1
fi
if grep -rnE '#[[:space:]]*include[[:space:]]*[<"]app/' dialogs | grep -vE '#[[:space:]]*include[[:space:]]*[<"]app/qt/'; then
  echo "the dialogs include the window or the shell" >&2
  status=1
fi
exit $status

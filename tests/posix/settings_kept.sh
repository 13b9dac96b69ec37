#!/bin/sh
# settings_kept.sh PROGRAM [ARGUMENT...]: runs PROGRAM in this terminal and then says whether the
# terminal's settings are what they were before it, whatever ended it: "exit N" and "settings
# kept", or the settings that differ. The shell outlives a Ctrl+C typed for the program.
trap : INT
before=$(stty -g)
"$@"
code=$?
after=$(stty -g)
echo
echo "exit $code"
if [ "$before" = "$after" ]; then
  echo "settings kept"
else
  echo "settings changed: $before -> $after"
fi

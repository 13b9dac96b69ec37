#!/bin/sh
# The right program once more, as a program of this system rather than a Windows one: the
# runner starts it in the pane itself, without Wine.
printf 'Name? '
read -r name
printf 'Hello, %s!\r\n' "$name"

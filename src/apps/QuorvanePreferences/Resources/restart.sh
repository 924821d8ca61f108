#!/bin/sh
# Restarts the program kept alive by the unit file given as the only argument,
# when it is running.
unit=$(basename "$1")
exec "${ZUV_SYSTEMCTL:-systemctl}" --user try-restart "$unit"

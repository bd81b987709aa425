#!/usr/bin/env bash
# The real-window test on a 16-bit (5-6-5) screen: the picture goes through
# the 16-bit host pixel format instead of the 32-bit one.
# Usage: window_depth16.sh <build-dir>
TOLVANE_SCREEN_DEPTH=16 exec bash "$(dirname "$0")/window_run.sh" "$@"

#!/usr/bin/env bash
# Builds Tollgate and starts it. The dial-up service rasd starts on demand with a demo
# phone book the first time a program asks for it. Without a display (a server, a
# container) Tollgate runs on a virtual X display with a window manager; the script prints
# how to take a screenshot of it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target tollgate rasd rasdial

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    n=90
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    export DISPLAY=":$n"
    Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    openbox >/dev/null 2>&1 &
    wm_pid=$!
    # A window mapped while the window manager is still taking over can stay unmapped.
    for _ in $(seq 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    trap 'kill "$wm_pid" "$xvfb_pid" 2>/dev/null || true' EXIT
    echo "No display found: Tollgate runs on the virtual display $DISPLAY."
    echo "  Screenshot: DISPLAY=$DISPLAY import -window root tollgate.png"
    echo "  Stop:       Ctrl+C"
fi
build/bin/tollgate "$@"

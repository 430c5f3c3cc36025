#!/usr/bin/env bash
# CPU that an idle tollgate uses, offline and then online (a connection made by rasdial),
# over SECONDS seconds each (default 60), on a private X display and a private rasd.
#   scripts/measure-idle-cpu.sh [SECONDS] [screenshot.png]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shot=${2:-}
bin=$PWD/build/bin
tmp=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$tmp"
}
trap cleanup EXIT

mkdir -p "$tmp/prog" "$tmp/run" "$tmp/config/rasd"
chmod 700 "$tmp/run"
cp "$bin/tollgate" "$tmp/prog/"
printf '[Property]\r\nRasEntryName=Office\r\n' >"$tmp/prog/Tollgate.Ini"
printf '[Office]\r\nPhoneNumber=1111\r\nAreaCode=03\r\nStageMs=10\r\nRingMs=50\r\n' \
    >"$tmp/config/rasd/phonebook.ini"
export XDG_RUNTIME_DIR=$tmp/run XDG_CONFIG_HOME=$tmp/config PATH=$bin:$PATH QT_QPA_PLATFORM=xcb

display=:$((100 + RANDOM % 400))
Xvfb "$display" -screen 0 800x600x24 >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
"$bin/rasd" 2>/dev/null &
rasd=$!
pids+=($rasd)
for _ in $(seq 50); do rasdial >/dev/null 2>&1 && break; sleep 0.1; done
"$tmp/prog/tollgate" >/dev/null 2>&1 &
tollgate=$!
pids+=($tollgate)
sleep 3

hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
measure() {
    local label=$1 t0 r0 s0 t1 r1 s1
    t0=$(cpu_ticks "$tollgate"); r0=$(cpu_ticks "$rasd"); s0=$(date +%s.%N)
    sleep "$seconds"
    t1=$(cpu_ticks "$tollgate"); r1=$(cpu_ticks "$rasd"); s1=$(date +%s.%N)
    awk -v l="$label" -v t=$((t1 - t0)) -v r=$((r1 - r0)) -v hz="$hz" -v s0="$s0" -v s1="$s1" \
        'BEGIN { d = s1 - s0; printf "%-8s %5.1f s  tollgate %.3f %% of one core (%d ticks)  rasd %.3f %%\n", l, d, 100 * t / hz / d, t, 100 * r / hz / d }'
}
measure offline
rasdial Office >/dev/null
sleep 3
measure online
if [ -n "$shot" ]; then
    import -window root -crop 220x210+0+0 "$shot"
fi
rasdial /DISCONNECT >/dev/null

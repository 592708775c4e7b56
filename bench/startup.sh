#!/usr/bin/env bash
# Start-up to the first shown main window in a library of 1,000 car folders,
# against a bare Qt window: the median wall time of several runs of each, from
# spawn to exit, and their ratio. On Qt's offscreen platform, and under Xvfb
# when it is installed.
#   bench/startup.sh [build folder] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
build=$(realpath "${1:-build/bench}")
runs=${2:-15}
probe="$build/bench/startup_probe"
bare="$build/bench/startup_bare"

temp_dir library glarv-startup

mkdir "$library"/car_{0000..0999}_works
# An empty GameDir: the program starts without the missing-settings message.
head -c 101 /dev/zero >"$library/settings.dat"

# Prints the wall time of one run of $1, in milliseconds.
time_run() {
  local start=$EPOCHREALTIME
  (cd "$library" && "$1" >/dev/null 2>&1)
  local end=$EPOCHREALTIME
  echo "$start $end" | awk '{ printf "%.3f\n", ($2 - $1) * 1000 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

measure() {
  local platform=$1 bare_times=() probe_times=()
  # Warm the file cache and the font cache first.
  time_run "$bare" >/dev/null
  time_run "$probe" >/dev/null
  for ((i = 0; i < runs; i++)); do
    bare_times+=("$(time_run "$bare")")
    probe_times+=("$(time_run "$probe")")
  done
  local b p
  b=$(printf '%s\n' "${bare_times[@]}" | median)
  p=$(printf '%s\n' "${probe_times[@]}" | median)
  awk -v platform="$platform" -v p="$p" -v b="$b" -v n="$runs" 'BEGIN {
    printf "start-up to first paint, 1,000 car folders, %-9s %8.1f ms vs bare window %8.1f ms   ratio %.2f  (median of %d)\n",
      platform ":", p, b, p / b, n }'
}

QT_QPA_PLATFORM=offscreen measure offscreen

if command -v Xvfb >/dev/null; then
  start_xvfb
  QT_QPA_PLATFORM=xcb measure Xvfb
else
  echo "start-up under Xvfb: skipped (Xvfb is not installed)"
fi

#!/usr/bin/env bash
# Start-up to the first shown main window: runs the real start-up many times
# in fresh processes and prints medians of the time from launching the
# process to the first show, and of main() to the first show.
# Settings and data go to a throw-away folder, so the runs start as a new
# user's would. Usage: bench/startup.sh BINARY [RUNS] [--no-webengine]
set -euo pipefail
binary="$1"
runs="${2:-30}"
mode="${3:-}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
export XDG_RUNTIME_DIR="$scratch/runtime"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox"
fi
"$binary" $mode >/dev/null 2>&1 # warm the file cache
launch_ms=()
main_ms=()
for _ in $(seq "$runs"); do
  out=$(BENCH_LAUNCH_NS=$(date +%s%N) "$binary" $mode 2>/dev/null)
  launch_ms+=("$(echo "$out" | awk '/^launch_to_first_show_ms/ {print $2}')")
  main_ms+=("$(echo "$out" | awk '/^main_to_first_show_ms/ {print $2}')")
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.1f", m}'; }
echo "platform: $QT_QPA_PLATFORM, runs: $runs, web engine: $([ -n "$mode" ] && echo not probed || echo probed)"
echo "launch to first show, median: $(median "${launch_ms[@]}") ms (min $(median "$(printf '%s\n' "${launch_ms[@]}" | sort -n | head -1)"), max $(median "$(printf '%s\n' "${launch_ms[@]}" | sort -n | tail -1)"))"
echo "main() to first show, median: $(median "${main_ms[@]}") ms"

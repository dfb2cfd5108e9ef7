#!/usr/bin/env bash
# Start-up to the first shown main window: runs the real start-up many times
# in fresh processes and prints the median of two figures, the whole process
# (exec to exit, just after the first show) and main() to the first show.
# Settings and data go to a throw-away folder, so the runs start as a new
# user's would. Usage: bench/startup.sh BINARY [RUNS]
set -euo pipefail
binary="$1"
runs="${2:-30}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

"$binary" >/dev/null # warm the file cache
process_ms=()
main_ms=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  line=$("$binary" | grep main_to_first_show_ms)
  end=$(date +%s%N)
  process_ms+=("$(( (end - start) / 1000 ))")
  main_ms+=("${line##* }")
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; print m}'; }
echo "platform: $QT_QPA_PLATFORM, runs: $runs"
echo "process start to first show and exit, median: $(awk "BEGIN {printf \"%.1f\", $(median "${process_ms[@]}")/1000}") ms"
echo "main() to first show, median: $(median "${main_ms[@]}") ms"

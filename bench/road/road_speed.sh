#!/usr/bin/env bash
# road_speed.sh [BINARY] -- the road's speed: `parkparty play` for seeds 1 to 6 on 27 and 28 Dec 2026
# (each date's draws include a Sweeper round, the slowest stage), each in a fresh data folder, one
# run at a time. Prints each run's simulated seconds per wall second, their median, the machine's
# load before and after, and the goal (80). BINARY defaults to build/apps/parkparty/parkparty of
# the checkout this script is in.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
bin=${1:-$top/build/apps/parkparty/parkparty}
seeds=(1 2 3 4 5 6)
dates=(2026-12-27 2026-12-28)
load_before=$(cut -d' ' -f1 /proc/loadavg)
speeds=()
for date in "${dates[@]}"; do
  for seed in "${seeds[@]}"; do
    data=$(mktemp -d)
    log=$(PARKPARTY_ROOT=$top "$bin" play --seed "$seed" --date "$date" --data "$data" 2>&1 || true)
    rm -rf "$data"
    line=$(grep 'parkparty play > frames' <<<"$log" || true)
    rounds=$(sed -n 's/.*RoadAutopilot > round [0-9]* on [A-Za-z ]*: \([A-Za-z]*\).*/\1/p' <<<"$log" | paste -sd, -)
    sim=$(sed -n 's/.*simulated \([0-9.]*\) s.*/\1/p' <<<"$line")
    wall=$(sed -n 's/.*wall \([0-9.]*\) s.*/\1/p' <<<"$line")
    if [ -z "$sim" ] || [ -z "$wall" ]; then
      echo "seed $seed, $date: the road did not finish" >&2
      exit 1
    fi
    speed=$(awk -v s="$sim" -v w="$wall" 'BEGIN { printf "%.1f", s / w }')
    speeds+=("$speed")
    printf 'seed %s, %s: %7.2f s simulated in %6.2f s of wall time, %5.1f per wall second (rounds: %s)\n' "$seed" "$date" "$sim" "$wall" "$speed" "$rounds"
  done
done
load_after=$(cut -d' ' -f1 /proc/loadavg)
median=$(printf '%s\n' "${speeds[@]}" | sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
printf 'road: median %s simulated seconds per wall second over %d runs (goal >= 80), load %s before, %s after, %s cores\n' \
  "$median" "${#speeds[@]}" "$load_before" "$load_after" "$(nproc)"

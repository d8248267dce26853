#!/usr/bin/env bash
# The night fight's figures for two builds of the game side by side: an earlier commit
# (built from its own sources in build/compare-BASE) against this tree's build/release.
# For each build: the 400-unit fight by night and by day as a player runs it
# (tools/perf/ingame.sh) on four renderer threads pinned to four cores, then the battle
# screen's bench by night with each layer's cost on one core against the fill price
# (--layer-costs), and its night fight's screenshots. Run it on a quiet machine: it says
# the load at the start of each run.
#
#   tools/perf/night_compare.sh BASE_COMMIT [OUT_DIR]
#
# OUT_DIR (default build/night-compare) receives each run's output and the screenshots.
# FIGHT_SECONDS (default 60) sets the length of the measured fights; CORES (default 0-3)
# the cores the game is pinned to.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
if [ $# -lt 1 ]; then
  sed -n '2,14p' "$0"
  exit 2
fi
base="$1"
out="${2:-$root/build/night-compare}"
seconds="${FIGHT_SECONDS:-60}"
cores="${CORES:-0-3}"
jobs="${JOBS:-$(nproc)}"
mkdir -p "$out"

configure_and_build() {
  local src="$1" dir="$2"
  local launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZENTRAK_BUILD_TESTS=OFF \
    -DZENTRAK_BUILD_BENCH=ON "${launcher[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs" --target zentrak bench_battlescreen
}

# The earlier commit's own sources, as committed.
base_src="$root/build/compare-$base-src"
if [ ! -d "$base_src" ]; then
  mkdir -p "$base_src"
  git -C "$root" archive "$base" | tar -x -C "$base_src"
fi
configure_and_build "$base_src" "$root/build/compare-$base"
configure_and_build "$root" "$root/build/release"

run_one() {
  local name="$1" src="$2" build="$3"
  local bench
  bench="$(find "$build" -name bench_battlescreen -type f -perm -u+x | head -n 1)"
  echo "== $name: $build" | tee "$out/$name.txt"
  for when in night day; do
    local flag=()
    [ "$when" = night ] && flag=(--night)
    echo "-- ingame.py ${flag[*]:-} (LP_NUM_THREADS=4, taskset -c $cores)" | tee -a "$out/$name.txt"
    LP_NUM_THREADS=4 taskset -c "$cores" "$src/tools/perf/ingame.sh" "$build" "${flag[@]}" --rounds 0 \
      --idle-seconds 0 --fight-seconds "$seconds" --battle-rss-seconds 0 \
      --shots "$out/$name-ingame-$when" 2>&1 | tee -a "$out/$name.txt"
  done
  echo "-- bench_battlescreen --gl --night --layer-costs" | tee -a "$out/$name.txt"
  mkdir -p "$out/$name-bench-shots"
  (cd "$src" && ZENTRAK_BENCH_SHOTS="$out/$name-bench-shots" xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$bench" --gl --night --layer-costs --benchmark_filter='PixelPrice|Fight400') 2>&1 | tee -a "$out/$name.txt"
}

run_one "before-$base" "$base_src" "$root/build/compare-$base"
run_one "after" "$root" "$root/build/release"

# Side by side: the load, each fight's frame rate and battle clock, and the bench's pixel
# price with the light map's, the composite's and night vision's rows (screens' worth,
# triangles, draws, target switches, copies, ms on one core, ms per screen, times the
# pixel price), each under its fight's heading with the units and lights it drew.
echo
echo "== Summary"
for name in "before-$base" after; do
  echo "-- $name"
  grep -E "^-- ingame|load average at start|^fight of|pixel price|^Fight400|world 37 light map  |^  post-process|pass light-map composite|pass night vision|pass static noise" \
    "$out/$name.txt" || true
done
echo "Figures and screenshots in $out"

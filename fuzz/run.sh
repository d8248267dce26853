#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, AddressSanitizer and UndefinedBehaviorSanitizer)
# in build/fuzz and runs one of them on one core.
#
#   fuzz/run.sh HARNESS [SECONDS] [libFuzzer options...]
#
# HARNESS is a file name of fuzz/ without ".cpp" (fuzz_options_roundtrip, fuzz_map_roundtrip,
# fuzz_challenge_package, fuzz_challenge_list, fuzz_recording, fuzz_design,
# fuzz_server_reply, fuzz_image). The inputs it finds are kept in build/fuzz/corpus/HARNESS,
# and it starts from those and from fuzz/seeds/<HARNESS without "fuzz_">. A failing input
# is written to build/fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ]; then
  sed -n '2,12p' "$0"
  exit 2
fi
harness="$1"
seconds="${2:-600}"
shift $(($# < 2 ? $# : 2))
cc="$(command -v clang || command -v clang-14 || true)"
cxx="$(command -v clang++ || command -v clang++-14 || true)"
if [ -z "$cc" ] || [ -z "$cxx" ]; then
  echo "clang is needed: apt-get install clang libclang-rt-dev" >&2
  exit 1
fi
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" \
  -DZENTRAK_FUZZ=ON -DZENTRAK_BUILD_TESTS=OFF -DZENTRAK_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build build/fuzz --target "$harness" -j "${JOBS:-3}"
seeds="fuzz/seeds/${harness#fuzz_}"
corpus="build/fuzz/corpus/$harness"
mkdir -p "$corpus" build/fuzz/crashes
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
exec "build/fuzz/fuzz/$harness" "$corpus" "$seeds" -max_total_time="$seconds" \
  -artifact_prefix=build/fuzz/crashes/ -print_final_stats=1 "$@"

#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, tests/fuzz) in build-fuzz/ and runs each for a bounded time
# on its seed corpus and on the inputs that once failed it (tests/fuzz/regressions/<target>/).
# A target that does not build, a crash, a sanitizer report, a leak, an input slower than 10 s or
# one that takes more than 2 GB fails the script, and the input is kept in build-fuzz/artifacts/.
#
# Usage: scripts/fuzz.sh [seconds per target]     (20 by default)
#   KZ_FUZZ_JOBS: targets run at once (the number of processors by default)
#   KZ_FUZZ_TARGETS: the targets to build and run, without their fuzz_ prefix (all by default)
#
# Seeds: the fuzz_seeds program writes small valid files of every format (from the test suite's
# byte builders and the engine's writers); the X fixtures, the effect files and the null texture
# of the source tree are added to the X, effect and image targets. What a run finds beyond the
# seeds stays in build-fuzz/corpus/ for the next run. To keep an input that failed, copy it into
# tests/fuzz/regressions/<target>/ (the target's name without fuzz_).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

seconds=${1:-20}
jobs=${KZ_FUZZ_JOBS:-$(nproc)}
dir=build-fuzz
all=(xfile effect image music wave kzp kzc kze kzv kzl map2 kzo kzb kza kzm lwo mx mqo rok dxf kzi psd)
read -r -a targets <<<"${KZ_FUZZ_TARGETS:-${all[*]}}"

# Optimised, with line tables for the reports only: the build is part of the step's time.
args=(-DKZ_BUILD_FUZZ=ON -DKZ_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Release
      "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -gline-tables-only" "-DCMAKE_C_FLAGS_RELEASE=-O1 -gline-tables-only"
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
if command -v ccache >/dev/null 2>&1; then
  args+=(-DCMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-ccache}"
         -DCMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}")
fi
cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
# Only the fuzz targets and what they link, not the tests, the game or the tools.
cmake --build "$dir" -j "$(nproc)" --target fuzz_seeds "${targets[@]/#/fuzz_}"

seeds=$dir/seeds
rm -rf "$seeds" "$dir/artifacts" "$dir/logs"
mkdir -p "$seeds/xfile" "$seeds/effect" "$seeds/image" "$dir/artifacts" "$dir/logs" "$dir/corpus"
"$dir/fuzz/fuzz_seeds" "$seeds" >/dev/null
cp tests/fixtures/x/*.x "$seeds/xfile/"
cp data/System/HLSL/*.fx "$seeds/effect/"
cp data/System/*.bmp "$seeds/image/"

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# One target: the inputs that once failed it, each once, then fuzzing from its seeds, what earlier
# runs found and those inputs. Its log is build-fuzz/logs/<target>.log.
run_target() {
  local t=$1 dir=$2 seconds=$3
  local bin=$dir/fuzz/fuzz_$t log=$dir/logs/$t.log corpus=$dir/corpus/$t regressions=tests/fuzz/regressions/$t
  local limits=(-timeout=10 -rss_limit_mb=2048 -artifact_prefix="$dir/artifacts/$t-")
  local extra=()
  mkdir -p "$corpus"
  if [ -d "$dir/seeds/$t" ]; then cp -n "$dir/seeds/$t"/* "$corpus/" 2>/dev/null || true; fi
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    extra+=("$regressions")
    if ! "$bin" "${limits[@]}" "$regressions"/* >"$log" 2>&1; then
      echo "FAIL $t: an input of $regressions fails again (see $log)"
      return 1
    fi
  fi
  if ! "$bin" "${limits[@]}" -max_total_time="$seconds" -print_final_stats=1 "$corpus" "${extra[@]}" >>"$log" 2>&1; then
    echo "FAIL $t: see $log and $dir/artifacts/"
    return 1
  fi
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "ok   $t: ${runs:-?} runs in ${seconds} s"
}
export -f run_target

start=$SECONDS
status=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target "$@"' _ {} "$dir" "$seconds" || status=1
echo "fuzzing: ${#targets[@]} targets, $((SECONDS - start)) s"
exit $status

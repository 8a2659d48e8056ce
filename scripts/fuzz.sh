#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz) in the sanitizer build, build-asan/ (clang, AddressSanitizer
# and UBSan: scripts/build.sh --sanitize), and runs each for a bounded time on its seed corpus and
# on the inputs that once failed it (tests/fuzz/regressions/<target>/).
# A target that does not build, a crash, a sanitizer report, a leak, an input slower than 10 s, an
# allocation of more than 256 MB (libFuzzer's -malloc_limit_mb: the readers bound what a small
# file can ask for, and a fuzz input is small) or a run that takes more than 2 GB in all fails the
# script, and the input is kept in build-asan/fuzz-run/artifacts/.
#
# Usage: scripts/fuzz.sh [seconds per target]     (15 by default)
#   KZ_FUZZ_JOBS: targets run at once (the number of processors by default)
#   KZ_FUZZ_TARGETS: the targets to build and run, without their fuzz_ prefix (all by default)
#
# Seeds: the fuzz_seeds program writes small valid files of every format (from the test suite's
# byte builders and the engine's writers); the X fixtures, the effect files, and the null texture
# and the image fixtures of the source tree are added to the X, effect, image and texture targets.
# What a run finds beyond the seeds stays in build-asan/fuzz-run/corpus/ for the next run. To keep
# an input that failed, copy it into tests/fuzz/regressions/<target>/ (the target's name without
# fuzz_).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

seconds=${1:-15}
jobs=${KZ_FUZZ_JOBS:-$(nproc)}
dir=build-asan
run=$dir/fuzz-run  # seeds, corpus, logs and artifacts
all=(xfile effect image texture music wave kzp kzc kze kzv kzl map2 kzo kzb kza kzm lwo mx mqo rok dxf kzi psd)
read -r -a targets <<<"${KZ_FUZZ_TARGETS:-${all[*]}}"

# Only the fuzz targets and what they link (after scripts/test.sh --sanitize, nothing is left to build).
scripts/build.sh --sanitize fuzz_seeds "${targets[@]/#/fuzz_}"

seeds=$run/seeds
rm -rf "$seeds" "$run/artifacts" "$run/logs"
mkdir -p "$seeds/xfile" "$seeds/effect" "$seeds/image" "$seeds/texture" "$run/artifacts" "$run/logs" "$run/corpus"
"$dir/fuzz/fuzz_seeds" "$seeds" >/dev/null
cp tests/fixtures/x/*.x "$seeds/xfile/"
cp data/System/HLSL/*.fx "$seeds/effect/"
for t in image texture; do cp data/System/*.bmp tests/fixtures/img/*.bmp "$seeds/$t/"; done

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# One target: the inputs that once failed it, each once, then fuzzing from its seeds, what earlier
# runs found and those inputs. Its log is build-asan/fuzz-run/logs/<target>.log.
run_target() {
  local t=$1 dir=$2 run=$3 seconds=$4
  local bin=$dir/fuzz/fuzz_$t log=$run/logs/$t.log corpus=$run/corpus/$t regressions=tests/fuzz/regressions/$t
  local limits=(-timeout=10 -malloc_limit_mb=256 -rss_limit_mb=2048 -artifact_prefix="$run/artifacts/$t-")
  local extra=()
  mkdir -p "$corpus"
  if [ -d "$run/seeds/$t" ]; then cp -n "$run/seeds/$t"/* "$corpus/" 2>/dev/null || true; fi
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    extra+=("$regressions")
    if ! "$bin" "${limits[@]}" "$regressions"/* >"$log" 2>&1; then
      echo "FAIL $t: an input of $regressions fails again (see $log)"
      return 1
    fi
  fi
  if ! "$bin" "${limits[@]}" -max_total_time="$seconds" -print_final_stats=1 "$corpus" "${extra[@]}" >>"$log" 2>&1; then
    echo "FAIL $t: see $log and $run/artifacts/"
    return 1
  fi
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "ok   $t: ${runs:-?} runs in ${seconds} s"
}
export -f run_target

start=$SECONDS
status=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target "$@"' _ {} "$dir" "$run" "$seconds" || status=1
echo "fuzzing: ${#targets[@]} targets, $((SECONDS - start)) s"
exit $status

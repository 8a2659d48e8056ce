#!/usr/bin/env bash
# Configures and builds the project, or only the given targets.
# Usage: scripts/build.sh [--sanitize | --tsan] [target...]
# Builds into build/, build-asan/ with AddressSanitizer and UBSan under clang (--sanitize; the
# libFuzzer targets of tests/fuzz are built there too, on the same instrumented engine), or
# build-tsan/ with ThreadSanitizer under clang (--tsan). The sanitizer builds optimise a little
# (-O1: the suite and the fuzz targets run several times faster than unoptimised) and keep line
# tables only, which is all their reports need.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build
args=()
mode=""
if [[ "${1:-}" == --* ]]; then mode=$1; shift; fi
case "$mode" in
  --sanitize)
    dir=build-asan
    args+=(-DKZ_SANITIZE=ON -DKZ_BUILD_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug -DKZ_BUILD_BENCH=OFF
           "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only" "-DCMAKE_C_FLAGS_DEBUG=-O1 -gline-tables-only"
           -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  --tsan)
    dir=build-tsan
    args+=(-DKZ_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKZ_BUILD_BENCH=OFF
           "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG"
           "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG"
           -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  "") ;;
  *) echo "usage: $0 [--sanitize | --tsan] [target...]" >&2; exit 2 ;;
esac

# ccache, when it is installed, caches the compiles (a launcher set in the environment is kept).
if command -v ccache >/dev/null 2>&1; then
  args+=(-DCMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-ccache}"
         -DCMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}")
  # The test programs build with precompiled headers, which ccache caches only with these.
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
fi

cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
if [ $# -gt 0 ]; then
  cmake --build "$dir" -j "$(nproc)" --target "$@"
else
  cmake --build "$dir" -j "$(nproc)"
fi

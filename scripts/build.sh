#!/usr/bin/env bash
# Configures and builds the project. Usage: scripts/build.sh [--sanitize | --tsan]
# Builds into build/, build-asan/ with AddressSanitizer and UBSan (--sanitize), or build-tsan/
# with ThreadSanitizer under clang (--tsan).
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build
args=()
case "${1:-}" in
  --sanitize)
    dir=build-asan
    args+=(-DKZ_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DKZ_BUILD_BENCH=OFF) ;;
  --tsan)
    dir=build-tsan
    args+=(-DKZ_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKZ_BUILD_BENCH=OFF
           -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  "") ;;
  *) echo "usage: $0 [--sanitize | --tsan]" >&2; exit 2 ;;
esac

# ccache, when it is installed, caches the compiles (a launcher set in the environment is kept).
if command -v ccache >/dev/null 2>&1; then
  args+=(-DCMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-ccache}"
         -DCMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}")
  # The test programs build with precompiled headers, which ccache caches only with these.
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
fi

cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"

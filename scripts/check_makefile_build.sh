#!/usr/bin/env bash
# Configures a fresh tree with the Makefile generator and builds the data folder's own files
# (Data/System and the precompiled effects, with the compiler of those) in parallel: the Makefile
# generator, unlike Ninja, makes no output folder by itself, so a rule that writes into a folder
# another rule makes fails there. The precompiled effects are built first and alone, which fails
# at once should one of their rules rely on another's folder.
# Usage: scripts/check_makefile_build.sh [scratch folder]   (a temporary folder by default)
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-}
if [ -z "$dir" ]; then
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
fi
args=()
if command -v ccache >/dev/null 2>&1; then
  args+=(-DCMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-ccache}"
         -DCMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}")
fi
cmake -S . -B "$dir" -G "Unix Makefiles" -DKZ_BUILD_TESTS=OFF -DKZ_BUILD_BENCH=OFF "${args[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)" --target kz_effect_binaries
cmake --build "$dir" -j "$(nproc)" --target kz_system_files
for f in data/System/HLSL/*.fx; do
  test -s "$dir/bin/Data/System/HLSL/$(basename "${f%.fx}").fxo"
done
echo "Makefile build of the data folder's own files: ok"

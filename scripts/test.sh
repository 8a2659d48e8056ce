#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite headless.
# Usage: scripts/test.sh [--sanitize | --tsan]
#   --sanitize: AddressSanitizer and UBSan build in build-asan/
#   --tsan:     ThreadSanitizer build (clang) in build-tsan/, with scripts/tsan.supp
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh "$@"

dir=build
case "${1:-}" in
  --sanitize) dir=build-asan ;;
  --tsan) dir=build-tsan ;;
esac

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
# intercept_tls_get_addr=0: the leak check's own record of the dynamic TLS blocks of libraries
# loaded at run time (the GL driver and LLVM) holds a bogus block with this glibc, and the check at
# exit crashed scanning it after every test had passed. Those blocks stay reachable for the check
# through the thread's own TLS, which it still scans.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp"
# Under TSan, Mesa's llvmpipe draws on the calling thread: its own worker threads sync through
# futexes TSan cannot see, and every GL call of ours is made on one thread anyway.
# Mesa's shader disk cache writes on queue threads of its own whose barrier TSan sees only half of;
# it is turned off there.
if [ "$dir" = build-tsan ]; then export LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true; fi
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"

#!/usr/bin/env bash
# Plants a bad include of every spelling the include check must catch into a copy of the tree's
# sources and fails unless scripts/check_include_order.sh names each of them by file and line.
# Also fails if the check passes over the copy before planting does not pass.
# Usage: scripts/check_include_order_planted.sh [root]
set -euo pipefail
. "$(dirname "$0")/planted_cases.sh"
planted_copy "${1:-}" scripts/check_include_order.sh core models render scene audio app game tools platform scripts tests bench

# Each case: the file planted (made new), then its include line.
cases=(
  'core/planted_quoted.cpp|#include "render/draw2d.h"'
  'core/planted_angle.cpp|#include <render/draw2d.h>'
  'core/planted_climb.cpp|#include "../render/draw2d.h"'
  'core/planted_detour.cpp|#include "../core/../scene/kzc.h"'
  'models/planted_app.cpp|#include <app/app_frame.h>'
  'core/planted_platform.cpp|#include "platform/d3d9/d3d9_internal.h"'
  'render/planted_platform_climb.cpp|#include "../platform/win32/ui_internal.h"'
  'game/planted_platform.cpp|#include "platform/d3d9/d3d9_internal.h"'
  'game/planted_private.cpp|#include "render/model_draw.h"'
  'game/planted_climb.cpp|#include "../render/model_draw.h"'
  'tools/planted_angle.cpp|#include <render/model_draw.h>'
  'platform/win32/planted_after.cpp|#include "media/mixer.h"'
  'platform/win32/planted_climb.cpp|#include "../media/mixer.h"'
  'platform/d3d9/planted_bare.cpp|#include "win32_sdl.h"'
  'platform/d3d9/planted_bare_own.cpp|#include "d3d9_internal.h"'
  'platform/include/planted_surface.h|#include "win32/ui_internal.h"'
  'platform/testing/planted_surface.h|#include <d3d9/d3d9_internal.h>'
  'core/planted_public_quoted.cpp|#include "win32_file.h"'
  'tests/core/planted_public_quoted.cpp|#include "d3d9.h"'
  'tests/core/planted_helper_bare.cpp|#include "temp_folder.h"'
  'tests/core/planted_helper_angle.cpp|#include <temp_folder.h>'
  'tests/core/planted_helper_climb.cpp|#include "../support/temp_folder.h"'
)
planted_write "${cases[@]}"
mkdir -p platform/extra

if out=$(scripts/check_include_order.sh . 2>&1); then
  echo "the include check passed over the planted tree"
  exit 1
fi
status=0
planted_missed "$out" "${cases[@]}" || status=1
grep -qF "platform/extra/" <<<"$out" || { echo "not caught: the folder platform/extra/"; status=1; }
[ "$status" -eq 0 ] && echo "include check: each of the ${#cases[@]} planted includes and the planted folder named"
exit "$status"

# What the planted-case checks share (sourced): a copy of the tree's sources to plant into, the
# planting, and the look for each planted file in a check's output.
#
# planted_copy ROOT CHECK DIR...: copies the folders DIR of the tree at ROOT (the folder above
# scripts/ when empty) into a temporary folder, removed on exit, and enters it; fails unless the
# copy's CHECK passes over it as it is.
planted_copy() {
  local root=$1 check=$2
  shift 2
  planted_root=$(cd "${root:-$(dirname "$0")/..}" && pwd)
  planted_dir=$(mktemp -d)
  trap 'rm -rf "$planted_dir"' EXIT
  local dir
  for dir in "$@"; do
    [ -d "$planted_root/$dir" ] && cp -r "$planted_root/$dir" "$planted_dir/"
  done
  cd "$planted_dir"
  "$check" . >/dev/null || { echo "the unplanted copy does not pass"; exit 1; }
}

# planted_write CASE...: each case is "file|line"; the file is made new with a comment, then the
# line (the line's number in it is 2).
planted_write() {
  local entry
  for entry in "$@"; do
    printf '// planted\n%s\n' "${entry#*|}" >"${entry%%|*}"
  done
}

# planted_missed OUTPUT CASE...: names each case whose file and line 2 the output does not hold;
# fails if any.
planted_missed() {
  local out=$1 entry status=0
  shift
  for entry in "$@"; do
    grep -qF "${entry%%|*}:2: " <<<"$out" || { echo "not caught: ${entry%%|*}: ${entry#*|}"; status=1; }
  done
  return "$status"
}

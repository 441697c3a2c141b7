#!/usr/bin/env bash
# Regenerates the unified-diff goldens in diff/ with GNU diff and git from the inputs
# there (*.old, *.new). Run from this folder; the results are committed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/diff"

# GNU diff with a/ and b/ labels; a missing side is /dev/null.
golden() {  # name path old-or-- new-or--
  local name=$1 path=$2 old=$3 new=$4
  local oldLabel="a/$path" newLabel="b/$path"
  if [ "$old" = - ]; then old=/dev/null oldLabel=/dev/null; fi
  if [ "$new" = - ]; then new=/dev/null newLabel=/dev/null; fi
  diff -u --label "$oldLabel" --label "$newLabel" "$old" "$new" >"$name.diff" || [ $? -eq 1 ]
}
golden added added.txt - added.new
golden removed removed.txt removed.old -
golden changed lib/changed.txt changed.old changed.new
golden block block.txt block.old block.new
golden no_newline notes.txt no_newline.old no_newline.new
golden no_newline_both notes.txt no_newline_both.old no_newline_both.new
golden binary image.bin binary.old binary.new
golden binary_created image.bin - binary.new

# git for what GNU diff does not write: rename lines and quoted paths. Lines that only git
# writes (index, modes, similarity) are dropped, and "diff --git" too except before rename
# lines, which git reads only after it.
repo=$(mktemp -d)
trap 'rm -rf "$repo"' EXIT
gitq() { git -C "$repo" -c core.quotePath=false -c user.name=t -c user.email=t@t "$@"; }
gitq init -q
cp rename.old "$repo/before.txt"
gitq add before.txt
gitq commit -qm base
gitq mv before.txt after.txt
cp rename.new "$repo/after.txt"
cp added.new "$repo/$(printf 'we\nird\tname.txt')"
gitq add -A
only_ours() { grep -v -E '^(diff --git|index |new file mode|deleted file mode|similarity index|dissimilarity index)'; }
only_ours_rename() { grep -v -E '^(index |new file mode|deleted file mode|similarity index|dissimilarity index)'; }
gitq diff --cached --no-color -M -- after.txt before.txt | only_ours_rename >rename.diff
gitq diff --cached --no-color -- "$(printf 'we\nird\tname.txt')" | only_ours >control_path.diff

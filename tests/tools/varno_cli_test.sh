#!/usr/bin/env bash
# varno end to end: the guide's commands on rendered lines, the read text, re-learning from an
# exported set, and one table of bad input for every subcommand.
# Usage: varno_cli_test.sh VARNO RENDER_MARKED_LINES GUIDE WORKDIR
set -u
VARNO=$1 RENDER=$2 GUIDE=$3 W=$4
rm -rf "$W" && mkdir -p "$W" && cd "$W" || exit 1
PATH="$(dirname "$VARNO"):$PATH"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

"$RENDER" . || { echo "cannot render the example" >&2; exit 1; }

# ---- the guide's commands, as written (exit 2 is a failure; 1 is "nothing found") ----------------
while IFS= read -r cmd; do
  echo "+ $cmd"
  eval "$cmd" > /dev/null 2> guide_stderr.txt
  rc=$?
  [ $rc -le 1 ] || fail "guide command '$cmd' exited $rc: $(cat guide_stderr.txt)"
done < <(awk '/^```sh$/ {on=1; next} /^```$/ {on=0} on' "$GUIDE")
[ -f found/test_01.png ] || fail "read --draw wrote no picture"

# ---- the read text ---------------------------------------------------------------------------------
varno read digits.clf photos/*.png > read.tsv || fail "read exited $?"
sed 's|^photos/||' read.tsv | sort > read_names.tsv
sort expect.tsv | diff - read_names.tsv > /dev/null || fail "read text differs: $(diff <(sort expect.tsv) read_names.tsv)"

varno read digits.clf photos/*.png --json --threads 2 > read.json || fail "read --json exited $?"
[ "$(wc -l < read.json)" -eq 4 ] || fail "read --json: not one object per image"
while IFS=$'\t' read -r name text; do
  grep -q "^{\"image\":\"photos/$name\",\"lines\":\[{\"text\":\"$text\",\"characters\":\[{\"char\":" read.json \
    || fail "read --json lacks $name $text"
done < expect.tsv
grep -q '"ms":' read.json || fail "read --json without ms"

varno search digits.clf photos/test_01.png --all --json > search.json || fail "search --all exited $?"
grep -q '^{"image":"photos/test_01.png","hits":\[{"name":' search.json || fail "search --all --json: $(cat search.json)"
[ "$(grep -o '"name":' search.json | wc -l)" -ge 8 ] || fail "search --all found fewer hits than characters"

varno info digits.clf > info.txt || fail "info exited $?"
grep -q "classes: 10" info.txt || fail "info: $(cat info.txt)"
varno info digits.vts --json > info.json || fail "info --json exited $?"
grep -q '"images":6' info.json || fail "info --json: $(cat info.json)"

# Re-learnt from the exported files: the same text.
[ "$(ls corrected/*.json | wc -l)" -eq 6 ] || fail "export wrote $(ls corrected | wc -l) files"
varno read again.clf photos/*.png > again.tsv || fail "read with the re-learnt classifier exited $?"
diff read.tsv again.tsv > /dev/null || fail "re-learnt classifier reads differently: $(diff read.tsv again.tsv)"

# ---- exit codes and mixed inputs --------------------------------------------------------------------
varno search digits.clf blank.png > /dev/null; rc=$?
[ $rc -eq 1 ] || fail "nothing found should exit 1, not $rc"
varno read digits.clf photos/test_01.png missing.png > mixed.tsv 2> mixed_err.txt; rc=$?
[ $rc -eq 2 ] || fail "a failing input should exit 2, not $rc"
grep -q "^photos/test_01.png" mixed.tsv || fail "the good input was not read beside the failing one"
varno --help > help.txt
for c in learn read search check info export filter correlate; do
  grep -q "^  $c " help.txt || fail "varno --help does not list $c"
  varno $c --help | grep -q "varno $c" || fail "varno $c --help has no example"
done
varno --version | grep -q "^varno [0-9]" || fail "--version"

# ---- bad input: one line naming the file and what is wrong, exit code 2 ------------------------------
echo '{"shapes": [ {"label": ' > damaged.json
cat > polygon.json << 'JSON'
{"shapes": [{"label": "7", "points": [[1, 1], [5, 1], [3, 4]], "shape_type": "polygon"}], "imagePath": "marks/train_02.png"}
JSON
cat > deep.json << 'JSON'
{"shapes": [{"label": "7", "points": [[4, 4]], "shape_type": "point"}], "imagePath": "deep16.png"}
JSON
echo "not a classifier" > garbage.clf
echo "not a training set" > garbage.vts
head -c 100 photos/test_01.png > cut.png
cases=(
  "missing.json: cannot open|learn -o x.clf missing.json"
  "damaged.json: damaged JSON|learn -o x.clf damaged.json"
  "polygon.json: shape 1 (\"7\"): shape_type 'polygon' is not supported|learn -o x.clf polygon.json"
  "deep16.png: wrong image depth|learn -o x.clf deep.json"
  "garbage.vts:|learn -o x.clf garbage.vts"
  "missing.clf:|read missing.clf photos/test_01.png"
  "garbage.clf:|read garbage.clf photos/test_01.png"
  "missing.png:|read digits.clf missing.png"
  "cut.png: PNG file|read digits.clf cut.png"
  "deep16.png: wrong image depth|read digits.clf deep16.png"
  "expect_missing.tsv: cannot open|read digits.clf photos/test_01.png --expect expect_missing.tsv"
  "missing.png:|search digits.clf missing.png"
  "garbage.clf:|search garbage.clf photos/test_01.png"
  "deep16.png: wrong image depth|search digits.clf deep16.png --all"
  "missing.vts:|check missing.vts"
  "garbage.vts:|check garbage.vts"
  "missing.clf:|info missing.clf"
  "garbage.clf:|info garbage.clf"
  "garbage.vts:|info garbage.vts"
  "missing.vts:|export missing.vts out"
  "garbage.vts:|export garbage.vts out"
  "nosuch: unknown filter|filter nosuch photos/test_01.png out.png"
  "missing.png:|filter low3x3 missing.png out.png"
  "deep16.png: wrong image depth|filter low3x3 deep16.png out.png"
  "butterworth: argument 'x' is not a number|filter butterworth photos/test_01.png out.png low x"
  "missing.png:|correlate missing.png photos/test_01.png"
  "deep16.png: wrong image depth|correlate photos/test_01.png deep16.png"
)
for row in "${cases[@]}"; do
  want=${row%%|*} args=${row#*|}
  varno $args > /dev/null 2> err.txt; rc=$?
  [ $rc -eq 2 ] || fail "varno $args: exit $rc, not 2"
  [ "$(wc -l < err.txt)" -eq 1 ] || fail "varno $args: not one line: $(cat err.txt)"
  grep -qF "$want" err.txt || fail "varno $args: '$(cat err.txt)' lacks '$want'"
done
[ ! -e x.clf ] || fail "learn wrote a classifier from failing input"

[ $failures -eq 0 ] && echo "varno: all checks passed"
exit $((failures > 0))

#!/usr/bin/env bash
# Wall time and peak memory of filling the source list with many files, in the main window (from
# a list file, a folder scan and command-line arguments, closing right after the start with
# "/clearext", which also writes "Last List.pbl") and in pixbrook-batch (the list file and the
# folder scan, stopping before any conversion because the format file is missing).
# Usage: bench/sourcelist_bench.sh [program-dir] [file-count]
#   program-dir: the application tree (default build/pixbrook); file-count: default 100000.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-$root/build/pixbrook}"
count="${2:-100000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/settings" "$work/xdg"

# 100 folders of count/100 small bitmaps (the list never opens them).
python3 - "$work/pics" "$count" <<'PY'
import os, sys
base, count = sys.argv[1], int(sys.argv[2])
bmp = bytes.fromhex('424d3a00000000000000360000002800000001000000010000000100180000000000'
                    '040000000000000000000000000000000000000000000000ffffff00')
per = max(1, count // 100)
with open(os.path.join(os.path.dirname(base), 'list.pbl'), 'w') as listing:
    for i in range(count):
        folder = os.path.join(base, 'd%03d' % (i // per))
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, 'picture%06d.bmp' % i)
        open(path, 'wb').write(bmp)
        listing.write(path + '\r\n')
PY
printf '[Options]\r\nCheck For Updates=0\r\n' >"$work/home/settings/pixbrook.ini"

measure() {  # label, command...
  local label="$1"
  shift
  rm -f "$work/home/settings/Last List.pbl"
  set +e
  /usr/bin/time -f '%e %M' -o "$work/time" env PIXBROOK_HOME="$work/home" \
    PIXBROOK_STORE="$work/xdg/store.ini" XDG_CONFIG_HOME="$work/xdg" XDG_DATA_HOME="$work/xdg" \
    QT_QPA_PLATFORM=offscreen "$@" >"$work/stdout" 2>"$work/stderr"
  local status=$?
  set -e
  read -r wall peak < <(tail -n 1 "$work/time")
  local saved="-"
  if [ -f "$work/home/settings/Last List.pbl" ]; then
    saved="$(grep -c . "$work/home/settings/Last List.pbl" || true)"
  fi
  echo "| $label | $wall | $((peak / 1024)) | $status | $saved |"
}

echo "$count files"
echo "| case | wall s | peak MB | exit | rows in Last List.pbl |"
echo "|---|---|---|---|---|"
measure "window, files=list.pbl" "$program/pixbrook" "files=$work/list.pbl" /clearext
measure "window, folder argument" "$program/pixbrook" "$work/pics" /clearext
# Relative names keep the arguments below the system's limit.
(cd "$work/pics" && ulimit -s 65536 && measure "window, $count file arguments" \
  "$program/pixbrook" /clearext d*/*.bmp)
measure "batch, files=list.pbl" "$program/pixbrook-batch" --quiet --format "$work/none.pbf" \
  "files=$work/list.pbl"
measure "batch, folder argument" "$program/pixbrook-batch" --quiet --format "$work/none.pbf" \
  "$work/pics"

#!/usr/bin/env bash
# Peak memory of pixbrook-batch on two pictures of 16000 x 16000 pixels (a 250 KB PNG each, 2 GB
# of pixels at 8 bytes a pixel), with two workers, under different memory budgets.
# Usage: bench/memory_budget.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/home/settings"

python3 - "$work/in" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
side = 16000
packer = zlib.compressobj(9)
row = b'\0' * (side + 1)
data = b''.join(packer.compress(row) for _ in range(side)) + packer.flush()
png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', side, side, 8, 0, 0, 0, 0)) +
       chunk(b'IDAT', data) + chunk(b'IEND', b''))
for name in ('a', 'b'):
    open(f'{sys.argv[1]}/{name}.png', 'wb').write(png)
PY

cat >"$work/small.pbf" <<PBF
[FormatData]
OutputDirectory=$work/out
OperationCount=2
Operation 0 Name=Process - Resize
Operation 0 Parameter 0=$work/small.resize.pbfex
Operation 0 Parameter 1=65010
Operation 1 Name=Save - Save Bitmap
Operation 1 Parameter 1=65100
PBF
printf '[Prepare - Process - Resize]\nWidth=400\nHeight=0\n' >"$work/small.resize.pbfex"

echo "| budget | wall s | peak MB | result |"
echo "|---|---|---|---|"
for budget in -1 0 2500 1500; do
  printf '[Conversion]\r\nMemory Budget MB=%s\r\n' "$budget" >"$work/home/settings/pixbrook.ini"
  rm -rf "$work/out"
  set +e
  /usr/bin/time -f '%e %M' -o "$work/time" env PIXBROOK_HOME="$work/home" \
    "$build/pixbrook/pixbrook-batch" --quiet --format "$work/small.pbf" "$work/in" \
    >"$work/stdout" 2>"$work/stderr"
  status=$?
  set -e
  read -r wall peak < <(tail -n 1 "$work/time")
  label="$budget"
  [ "$budget" = -1 ] && label="off"
  [ "$budget" = 0 ] && label="default (half the memory)"
  summary="$(grep -o 'succeeded: [0-9]*, failed: [0-9]*' "$work/stdout" || true), exit $status"
  echo "| $label | $wall | $((peak / 1024)) | $summary |"
done

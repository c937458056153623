#!/bin/sh
# Builds one codec loader's libFuzzer target from the sources (outside CMake) and runs it.
# Usage: fuzz/codecs/run.sh <jpeg|png|tiff|raw|webp|heif|exif> [seconds]   (default 600)
# The corpus lives in fuzz-corpus-<codec>/ (git-ignored); crashes go to the build directory.
# PXB_FUZZ_RSS_MB raises the memory limit (libheif 1.15 can allocate about 4 GB while decoding a
# crafted file whose declared size is small; the load still ends normally).
set -eu
codec=${1:?usage: run.sh <jpeg|png|tiff|raw|webp|heif|exif> [seconds]}
seconds=${2:-600}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${PXB_FUZZ_BUILD:-/tmp/build-codec-fuzz}
corpus=${PXB_FUZZ_CORPUS:-$root/fuzz-corpus-$codec}
mkdir -p "$out" "$corpus"

common="$root/core/qor_base.cpp $root/core/qor_comparable.cpp $root/core/qor_string.cpp
  $root/core/qor_stringlist.cpp $root/core/qor_event.cpp $root/core/qor_image.cpp
  $root/plugins/common/outputfile.cpp $root/plugins/codecs/common/codec_functions.cpp
  $root/plugins/codecs/common/exif.cpp $root/plugins/codecs/common/file_input.cpp
  $root/plugins/codecs/common/image_limits.cpp $root/plugins/codecs/common/metadata.cpp
  $root/plugins/codecs/common/pixel_rows.cpp $root/plugins/codecs/common/tiff_structure.cpp
  $root/plugins/codecs/common/jpeg_codec.cpp $root/core/qor_memorybudget.cpp"
codecs="$root/plugins/codecs/pngfx/png_codec.cpp $root/plugins/codecs/tifffx/tiff_codec.cpp"
libs="-ljpeg -lpng -ltiff -lpthread"
max_len=16384
case "$codec" in
  jpeg) sources="" ;;
  png) sources="$root/plugins/codecs/pngfx/png_codec.cpp" ;;
  tiff) sources="$root/plugins/codecs/tifffx/tiff_codec.cpp" ;;
  exif) sources="$codecs"; max_len=4096 ;;
  raw) sources="$root/plugins/codecs/rawfx/raw_codec.cpp $root/plugins/codecs/rawfx/raw_picture.cpp
         $root/platform/process.cpp"
       libs="$libs -ldl"; max_len=32768 ;;
  webp) sources="$root/plugins/codecs/webpfx/webp_codec.cpp"
        libs="$libs $(pkg-config --libs libwebp libwebpdemux)" ;;
  heif) sources="$root/plugins/codecs/heiffx/heif_codec.cpp $root/plugins/codecs/heiffx/heif_canvas.cpp"
        libs="$libs $(pkg-config --libs libheif)" ;;
  *) echo "unknown codec $codec" >&2; exit 2 ;;
esac

# shellcheck disable=SC2086
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" $(pkg-config --cflags libraw_r libheif) "$here/fuzz_$codec.cpp" $sources $common \
  $libs -o "$out/${codec}_fuzzer"
if [ "$codec" = raw ]; then
  # The raw loader hands LibRaw's work to this program beside it; a crash there is a failed load.
  # shellcheck disable=SC2086
  clang++ -std=c++20 -O1 -g -fsanitize=address,undefined -I"$root" \
    "$root"/plugins/codecs/rawfx/rawdecode_main.cpp "$root"/plugins/codecs/rawfx/raw_develop.cpp \
    "$root"/plugins/codecs/rawfx/raw_picture.cpp "$root"/plugins/codecs/rawfx/raw_screen.cpp \
    $common -ljpeg -lpthread $(pkg-config --libs libraw_r) -o "$out/pxb-rawdecode"
fi
# shellcheck disable=SC2086
clang++ -std=c++20 -O1 -I"$root" $(pkg-config --cflags libheif) "$here/make_seeds.cpp" $codecs \
  $common $libs $(pkg-config --libs libwebp libwebpmux libheif) -o "$out/make_seeds"
"$out/make_seeds" "$codec" "$corpus"
# The fixtures of earlier findings seed the corpus too.
for fixture in "$root"/tests/codecs/fixtures/"$codec"-*; do
  [ -e "$fixture" ] && cp "$fixture" "$corpus/"
done

LSAN_OPTIONS=suppressions=$here/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}
export LSAN_OPTIONS
exec "$out/${codec}_fuzzer" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb="${PXB_FUZZ_RSS_MB:-2560}" \
  -timeout=25 -print_final_stats=1 -artifact_prefix="$out/$codec-" "$corpus"

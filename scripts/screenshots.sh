#!/usr/bin/env bash
# Saves a PNG picture of each window in each of the four languages into a folder (one subfolder
# per language), for reviews and the documentation.
# Usage: scripts/screenshots.sh <output folder> [build dir]
# Runs under Xvfb on a 1024 x 768 screen, the smallest the windows are made for, when Xvfb is
# installed; else on Qt's offscreen platform.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:?usage: scripts/screenshots.sh <output folder> [build dir]}"
build="${2:-$root/build}"

# One entry per window: its name here is the suffix of the program pxb_screenshot_<name> and of
# the function shot_<name> below.
windows=(autoupdate preview liveview wizard quickselection jpgopts sizeopts rawopts webopts
  mainfiles mainformats mainconversion mainmaintenance logo about selectdir dirscan processing
  upload)
# Subfolder names, in the order of the language numbers.
languages=(english romana deutsch arabic)

run_gui() {
  if command -v xvfb-run >/dev/null 2>&1; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" "$@"
  else
    QT_QPA_PLATFORM=offscreen "$@"
  fi
}

shot_autoupdate() {
  run_gui "$build/tests/pxb_screenshot_autoupdate" "$out"
}

shot_preview() {
  run_gui "$build/tests/pxb_screenshot_preview" "$out"
}

# Needs OpenGL, so Xvfb: on the offscreen platform the live view stays off and there is no picture.
shot_liveview() {
  run_gui "$build/tests/pxb_screenshot_liveview" "$out" || echo "live view: no picture"
}

shot_wizard() {
  run_gui "$build/tests/pxb_screenshot_wizard" "$out"
}

shot_quickselection() {
  run_gui "$build/tests/pxb_screenshot_wizard" "$out" quick
}

shot_jpgopts() {
  run_gui "$build/tests/pxb_screenshot_editors" "$out" jpgopts
}

shot_sizeopts() {
  run_gui "$build/tests/pxb_screenshot_editors" "$out" sizeopts
}

shot_rawopts() {
  run_gui "$build/tests/pxb_screenshot_editors" "$out" rawopts
}

shot_webopts() {
  run_gui "$build/tests/pxb_screenshot_editors" "$out" webopts
}

# The main program's pages and windows, from one program with the window as its argument.
shot_main() {
  run_gui "$build/tests/pxb_screenshot_main" "$out" "$1"
}
shot_mainfiles() { shot_main mainfiles; }
shot_mainformats() { shot_main mainformats; }
shot_mainconversion() { shot_main mainconversion; }
shot_mainmaintenance() { shot_main mainmaintenance; }
shot_logo() { shot_main logo; }
shot_about() { shot_main about; }
shot_selectdir() { shot_main selectdir; }
shot_dirscan() { shot_main dirscan; }

# The processing steps editor (one picture per page), its watermark settings and its full preview.
shot_processing() {
  run_gui "$build/tests/pxb_screenshot_processing" "$out"
}

# The upload windows (Picasa running, both finished with failures) and the Google and Facebook
# login dialogs, against stand-in servers on 127.0.0.1: the login browser never goes online.
shot_upload() {
  run_gui "$build/tests/pxb_screenshot_upload" "$out"
}

targets=()
for w in "${windows[@]}"; do targets+=("pxb_screenshot_$w"); done
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target "${targets[@]}" -j "${PXB_JOBS:-$(nproc)}"

mkdir -p "$out"
top="$(cd "$out" && pwd)"
for number in "${!languages[@]}"; do
  out="$top/${languages[$number]}"
  mkdir -p "$out"
  export PXB_SCREENSHOT_LANGUAGE="$number"
  for w in "${windows[@]}"; do
    # The live view shows no text: one picture is enough.
    if [[ "$w" == liveview && "$number" != 0 ]]; then continue; fi
    "shot_$w"
  done
done

#!/usr/bin/env bash
# Saves a PNG picture of each window into a folder, for reviews and the documentation.
# Usage: scripts/screenshots.sh <output folder> [build dir]
# Runs under Xvfb when it is installed, else on Qt's offscreen platform.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:?usage: scripts/screenshots.sh <output folder> [build dir]}"
build="${2:-$root/build}"

# One entry per window: its name here is the suffix of the program pxb_screenshot_<name> and of
# the function shot_<name> below.
windows=(autoupdate preview liveview wizard quickselection jpgopts sizeopts rawopts
  mainfiles mainformats mainconversion mainmaintenance mainarabic logo about selectdir dirscan)

run_gui() {
  if command -v xvfb-run >/dev/null 2>&1; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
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

# The main program's pages and windows, from one program with the window as its argument.
shot_main() {
  run_gui "$build/tests/pxb_screenshot_main" "$out" "$1"
}
shot_mainfiles() { shot_main mainfiles; }
shot_mainformats() { shot_main mainformats; }
shot_mainconversion() { shot_main mainconversion; }
shot_mainmaintenance() { shot_main mainmaintenance; }
# The first page in Arabic, laid out right to left.
shot_mainarabic() { shot_main mainarabic; }
shot_logo() { shot_main logo; }
shot_about() { shot_main about; }
shot_selectdir() { shot_main selectdir; }
shot_dirscan() { shot_main dirscan; }

targets=()
for w in "${windows[@]}"; do targets+=("pxb_screenshot_$w"); done
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target "${targets[@]}" -j "${PXB_JOBS:-$(nproc)}"

mkdir -p "$out"
out="$(cd "$out" && pwd)"
for w in "${windows[@]}"; do "shot_$w"; done

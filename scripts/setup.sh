#!/usr/bin/env bash
# Installs every Debian package Pixbrook needs to build, test and run, and only the missing ones.
# This is the one place where dependencies are installed.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # the Debian package: cpack -G DEB works out its dependencies with dpkg-shlibdeps
  dpkg-dev
  # the windows: Qt 6 Widgets, OpenGL for the live view
  qt6-base-dev libqt6opengl6-dev libglu1-mesa-dev
  # the upload login dialogs' embedded browser (the Facebook login page, the Google captcha)
  qt6-webengine-dev
  # the MIME database that names the file types of the file-manager hooks
  shared-mime-info
  # the Nautilus context-menu extension and its error dialogs (Nautilus 43 is GTK 4)
  libnautilus-extension-dev libgtk-4-dev
  # window pictures (scripts/screenshots.sh) under a virtual X server
  xvfb xauth
  # credential encryption and the network client
  libssl-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # fuzzing (libFuzzer with the sanitizers)
  clang libclang-rt-14-dev
  # codec plugins
  libgif-dev libjpeg62-turbo-dev libpng-dev libtiff-dev libraw-dev libwebp-dev libheif-dev
  # reading back WebP output in the codec tests
  webp
  # text watermark of the standard plugin, and a font for it
  libcairo2-dev libpango1.0-dev fonts-dejavu-core
  # comparison figures of the benchmarks
  imagemagick libvips-tools time
  # the codec-bound limit of the batch bench (djpeg, cjpeg) and its profiles
  libjpeg-turbo-progs linux-perf
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#packages[@]} packages are installed"
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

# Shared by scripts/run and scripts/test: installs what is missing and builds.
# shellcheck shell=bash

repo_root() { cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd; }

# What the program needs to build and run.
build_packages=(
  build-essential cmake pkg-config
  libwxgtk3.2-dev libgtk-3-dev
  libsqlitecpp-dev libsqlite3-dev
  libsdl2-dev
)
# What the tests need on top: GoogleTest, Google Benchmark, a headless X server with a window
# manager, real keystrokes, the clipboard, the database shell, audio analysis, the
# accessibility bus with its Python client, and a real screen reader with its speech server
# (and the settings tools it is switched on with).
test_packages=(
  libgtest-dev libbenchmark-dev
  xvfb xauth openbox xdotool xclip x11-utils imagemagick
  sqlite3 sox bc python3 python3-gi gir1.2-atspi-2.0 python3-pyatspi at-spi2-core dbus dbus-x11
  util-linux procps psmisc
  orca speech-dispatcher speech-dispatcher-espeak-ng speech-dispatcher-audio-plugins
  gsettings-desktop-schemas dconf-gsettings-backend libglib2.0-bin
)

install_missing() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
  local root build_dir
  root=$(repo_root)
  build_dir=${MARLOWEN_BUILD_DIR:-$root/build}
  cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$build_dir" -j"$(nproc)"
}

#!/usr/bin/env bash
# Runs the whole benchmark on a private headless X server with a window manager, as a desktop
# has one: the in-process figures (marlowen_bench, its arguments passed on), then the whole
# processes (process_startup.sh). Builds first. Usage: bench/run.sh [BUILD_DIR] [-- ARGS…]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
[ $# -gt 0 ] && shift
[ "${1:-}" = "--" ] && shift
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j"${MARLOWEN_JOBS:-8}" --target marlowen_bench bare_frame marlowen >/dev/null

# Xvfb picks a free display and says which once it accepts connections.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() { kill "${wm_pid:-}" "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
read -r -t 20 -u "$display_fd" display_number || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display_number"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm_pid=$!
  sleep 0.5
fi
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} NO_AT_BRIDGE=${NO_AT_BRIDGE:-1}

"$build/bench/marlowen_bench" "$@"
if [ "${MARLOWEN_BENCH_PROCESSES:-1}" = 1 ]; then
  echo
  echo "Whole processes:"
  "$root/bench/process_startup.sh" "$build"
fi

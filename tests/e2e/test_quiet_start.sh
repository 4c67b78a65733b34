#!/usr/bin/env bash
# A start under a window manager writes no GTK warning: the window is never laid out at a size
# below what its controls need, neither for a new store nor for one with directories and notes.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_scenario

# The fault shows only while a window manager maps the frame; without one this proves nothing.
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
  fail "no window manager runs on $DISPLAY (./scripts/test starts openbox)"

gtk_complaints() { grep -E '(Gtk|Gdk)-(CRITICAL|WARNING)' "$WORK/app.log" || true; }

# start_and_quit WHAT: one start, shown and left to settle, then Ctrl+Q; no complaint allowed.
start_and_quit() {
  : >"$WORK/app.log"
  start_app
  sleep 0.5 # what the first layouts at the real size would print comes by now
  stop_app
  local complaints
  complaints=$(gtk_complaints)
  [ -z "$complaints" ] || soft_fail "$1: the program wrote $(printf '%s\n' "$complaints" | wc -l) GTK warning(s):
$complaints"
  note "checked: $1"
}

start_and_quit "the first start, which creates db.dat"
start_and_quit "a start on the empty store"

rm -f "$APP_DIR/db.dat"
prepare_db "
INSERT INTO category (id, name, parent_id) VALUES (2, 'Work', 1), (3, 'home', 1), (4, 'Reports', 2);
INSERT INTO note (id, name, content, parent_id) VALUES (1, 'budget', 'Q1 numbers', 1), (2, 'agenda', NULL, 2);"
for run in 1 2 3; do
  start_and_quit "start $run on a store with directories and notes"
done

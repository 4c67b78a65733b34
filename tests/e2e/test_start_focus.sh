#!/usr/bin/env bash
# The keyboard focus is on the directory tree when the window first shows, start after start:
# Right then opens the root at once.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_scenario
prepare_db "INSERT INTO category (id, name, parent_id) VALUES (2, 'Work', 1);"

starts=20
on_tree=0
for run in $(seq "$starts"); do
  # As a user who presses a key as soon as the window shows.
  launch_app
  APP_WINDOW=$(window_of_app '^Marlowen$')
  activate "$APP_WINDOW"
  xdotool key --clearmodifiers Right
  seen=""
  deadline=$((SECONDS + 10))
  until [ -n "$seen" ] || [ "$SECONDS" -ge "$deadline" ]; do
    seen=$(focused_control 2>/dev/null) || true
    sleep 0.1
  done
  opened=$(cell_names tree 2>/dev/null | tr '\n' ' ') || true
  if [ "$seen" = "tree table" ] && [ "$opened" = "Marlowen Work " ]; then
    on_tree=$((on_tree + 1))
  else
    soft_fail "start $run: the focus is on [$seen] and the tree shows [$opened] after Right"
  fi
  stop_app
done
check "starts with the focus on the tree" "$starts" "$on_tree"

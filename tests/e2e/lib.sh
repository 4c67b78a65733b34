# Shared by the end-to-end scenarios: a scratch working directory, the real program driven by
# real keystrokes on the X display, and checks that say what was expected and what was seen.
# shellcheck shell=bash
set -euo pipefail
shopt -s inherit_errexit

: "${MARLOWEN_BIN:?MARLOWEN_BIN must name the program to test}"
MARLOWEN_SOURCE_DIR=${MARLOWEN_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
MARLOWEN_TEST_TOOLS=${MARLOWEN_TEST_TOOLS:-$MARLOWEN_SOURCE_DIR/tests/tools}
MARLOWEN_ARTIFACTS=${MARLOWEN_ARTIFACTS:-/tmp/marlowen-e2e-artifacts}

SCENARIO=$(basename "$0" .sh)
SCENARIO=${SCENARIO#test_}
WORK=""
APP_DIR="" # the program's working directory, which holds its db.dat
APP_PID=""    # the program's process (its windows carry this pid)
LAUNCH_PID="" # the child of this shell that ends with the program's exit status
AUDIO_FILE=""
ATSPI_PREFIX=()
APP_WINDOW=""
APP_STATUS=""
MOUNTS=()
HELPER_PIDS=()
SOFT_FAILURES=0

# ---- reporting -------------------------------------------------------------------------------

note() { printf '[%s] %s\n' "$SCENARIO" "$*" >&2; }

fail() {
  printf '[%s] FAIL: %s\n' "$SCENARIO" "$*" >&2
  screenshot failure || true
  if [ -n "$WORK" ] && [ -s "$WORK/app.log" ]; then
    printf '[%s] the program wrote:\n' "$SCENARIO" >&2
    # Less SDL's two notices that its disk driver is in use.
    grep -v -E 'CRITICAL: +(You are using the SDL disk|Writing to file)' "$WORK/app.log" | sed 's/^/    /' |
      tail -20 >&2 || true
  fi
  exit 1
}

# soft_fail MESSAGE: a fault worth reporting that should not stop the rest of the scenario;
# the scenario still fails at its end.
soft_fail() {
  printf '[%s] FAIL: %s\n' "$SCENARIO" "$*" >&2
  SOFT_FAILURES=$((SOFT_FAILURES + 1))
  screenshot "failure-$SOFT_FAILURES" || true
}

# check WHAT EXPECTED SEEN
check() {
  if [ "$2" != "$3" ]; then
    fail "$1: expected [$2], saw [$3]"
  fi
  note "ok: $1"
}

# check_contains WHAT NEEDLE HAYSTACK
check_contains() {
  case "$3" in
    *"$2"*) note "ok: $1" ;;
    *) fail "$1: expected to find [$2] in [$3]" ;;
  esac
}

# wait_until SECONDS DESCRIPTION COMMAND...: polls the command until it succeeds.
wait_until() {
  local seconds=$1 description=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || fail "gave up after ${seconds}s waiting for: $description"
    sleep 0.1
  done
}

# ---- the scratch directory -------------------------------------------------------------------

cleanup() {
  local status=$?
  if [ "$status" -eq 0 ] && [ "$SOFT_FAILURES" -gt 0 ]; then
    note "$SOFT_FAILURES check(s) failed"
    status=1
  fi
  local process
  for process in "$APP_PID" "$LAUNCH_PID"; do
    if [ -n "$process" ] && kill -0 "$process" 2>/dev/null; then
      kill "$process" 2>/dev/null || true
      sleep 0.3
      kill -9 "$process" 2>/dev/null || true
    fi
  done
  local helper mount_point
  for helper in "${HELPER_PIDS[@]}"; do
    kill "$helper" 2>/dev/null || true
  done
  cd /
  for mount_point in "${MOUNTS[@]}"; do
    umount "$mount_point" 2>/dev/null || umount -l "$mount_point" 2>/dev/null || true
  done
  if [ -n "$WORK" ]; then
    if [ "$status" -eq 0 ]; then
      # A helper killed a moment ago (a screen reader's cache writer) can still be writing in it.
      local attempt
      for attempt in 1 2 3 4 5; do
        rm -rf "$WORK" 2>/dev/null && break
        sleep 0.5
      done
      [ ! -e "$WORK" ] || note "could not remove the working directory: $WORK"
    else
      note "left the working directory for a look: $WORK"
    fi
  fi
  exit "$status"
}

# begin_scenario: a fresh working directory with the cues, made the current directory.
begin_scenario() {
  [ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run under an X server (./scripts/test provides one)"
  xdpyinfo >/dev/null 2>&1 || fail "the X display $DISPLAY cannot be reached"
  [ -x "$MARLOWEN_BIN" ] || fail "the program $MARLOWEN_BIN is missing or not executable"
  WORK=$(mktemp -d "/tmp/marlowen-e2e-$SCENARIO.XXXXXX")
  AUDIO_FILE="$WORK/audio.raw"
  APP_DIR=$WORK
  trap cleanup EXIT
  ln -s "$MARLOWEN_SOURCE_DIR/sounds" "$WORK/sounds"
  cd "$WORK"
  mkdir -p "$MARLOWEN_ARTIFACTS"
  rm -f "$MARLOWEN_ARTIFACTS/$SCENARIO"-* # no picture of an earlier run may pass for this one's
  note "working directory $WORK on display $DISPLAY"
}

# use_small_disk SIZE: makes a tmpfs of that size the program's working directory (moving the
# db.dat there, if any). Returns 1, changing nothing, where mounting is not permitted.
use_small_disk() {
  local disk="$WORK/disk"
  mkdir -p "$disk"
  mount -t tmpfs -o "size=$1" tmpfs "$disk" 2>/dev/null || { rmdir "$disk"; return 1; }
  MOUNTS+=("$disk")
  ln -s "$MARLOWEN_SOURCE_DIR/sounds" "$disk/sounds"
  [ ! -e "$APP_DIR/db.dat" ] || mv "$APP_DIR/db.dat" "$disk/db.dat"
  APP_DIR=$disk
  cd "$disk"
  note "the working directory is a tmpfs of $1"
}

# ---- the program -----------------------------------------------------------------------------

# window_of_app TITLE_REGEX [SECONDS]: prints the id of a visible window of the program whose
# title matches, once there is one; fails after the wait.
window_of_app() {
  local title=$1 seconds=${2:-20} found
  found=$(timeout "$seconds" xdotool search --sync --all --onlyvisible --pid "$APP_PID" --name "$title" \
    2>/dev/null | head -1) || true
  [ -n "$found" ] || fail "no visible window titled /$title/ of the program after ${seconds}s"
  printf '%s\n' "$found"
}

# has_window TITLE_REGEX: whether the program shows such a window now.
has_window() {
  [ -n "$(xdotool search --all --onlyvisible --pid "$APP_PID" --name "$1" 2>/dev/null | head -1)" ]
}

# check_no_window TITLE_REGEX WHAT: the program shows no window of that title now.
check_no_window() {
  if has_window "$1"; then
    fail "$2: a window /$1/ is shown"
  fi
  note "ok: $2"
}

app_running() { [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; }

# launch_app [COMMAND PREFIX...]: starts the program in the working directory with its sound
# captured by SDL's disk driver, without waiting for a window.
launch_app() {
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$AUDIO_FILE" "$@" "$MARLOWEN_BIN" >>"$WORK/app.log" 2>&1 &
  APP_PID=$!
  LAUNCH_PID=$APP_PID
  APP_STATUS=""
  note "started the program, pid $APP_PID"
}

# launch_app_unprivileged: the program as uid and gid 65534 in the working directory, in a
# D-Bus session of that user's own (the root's session refuses other users), so that a reader
# running as that user too can still see the window over AT-SPI.
launch_app_unprivileged() {
  local home="$WORK/home-65534"
  mkdir -p "$home"
  chown 65534:65534 "$home"
  rm -f "$home/pid" "$home/bus"
  # Without root's runtime directory, which that user may not enter: its accessibility bus
  # then lives under its own home.
  local as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env -u XDG_RUNTIME_DIR HOME="$home")
  # An accessibility bus launched earlier for root on this display advertises itself on the
  # root window, and clients try that address before their own session's: drop it, so this
  # user's program and reader meet on the bus of their own session.
  xprop -root -remove AT_SPI_BUS 2>/dev/null || true
  AUDIO_FILE="$home/audio.raw"
  # shellcheck disable=SC2016 # expanded by the inner shell
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$AUDIO_FILE" "${as_user[@]}" dbus-run-session -- sh -c \
    'printf "%s\n" "$DBUS_SESSION_BUS_ADDRESS" >"$HOME/bus" && echo $$ >"$HOME/pid" && exec "$0"' \
    "$MARLOWEN_BIN" >>"$WORK/app.log" 2>&1 &
  LAUNCH_PID=$!
  APP_STATUS=""
  wait_until 10 "the unprivileged program to start" test -s "$home/pid"
  APP_PID=$(cat "$home/pid")
  ATSPI_PREFIX=("${as_user[@]}" DBUS_SESSION_BUS_ADDRESS="$(cat "$home/bus")")
  note "started the program as uid 65534, pid $APP_PID"
}

# activate WINDOW: gives the window the keyboard focus through the window manager.
activate() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1" >/dev/null 2>&1 || true
  local deadline=$((SECONDS + 5))
  while [ "$(xdotool getactivewindow 2>/dev/null || true)" != "$1" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "window $1 did not take the focus"
    sleep 0.1
  done
}

# start_app: launch_app, then wait for the main window and focus it.
start_app() {
  launch_app "$@"
  APP_WINDOW=$(window_of_app '^Marlowen$')
  activate "$APP_WINDOW"
  sleep 0.3 # the first focus-in of the tree settles
}

# focus_main: back to the main window (after a dialog has closed, the window manager does this).
focus_main() { activate "$APP_WINDOW"; }

# wait_exit [SECONDS]: waits for the program to end; sets APP_STATUS. Fails if it lives on.
wait_exit() {
  local seconds=${1:-10}
  local deadline=$((SECONDS + seconds))
  while app_running; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the program was still running ${seconds}s later"
    sleep 0.1
  done
  while kill -0 "$LAUNCH_PID" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
  APP_STATUS=0
  wait "$LAUNCH_PID" || APP_STATUS=$?
  note "the program ended with status $APP_STATUS"
}

# stop_app: Ctrl+Q in the main window and a clean end; one that does not end is killed and fails.
stop_app() {
  app_running || fail "the program had already ended before Ctrl+Q"
  focus_main
  key ctrl+q
  local deadline=$((SECONDS + 10))
  while app_running; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      kill "$APP_PID" 2>/dev/null || true
      sleep 0.5
      kill -9 "$APP_PID" 2>/dev/null || true
      fail "Ctrl+Q did not end the program within 10s; killed it"
    fi
    sleep 0.1
  done
  wait_exit 1
  check "exit status after Ctrl+Q" 0 "$APP_STATUS"
}

# ---- input -----------------------------------------------------------------------------------

# key KEYSYM...: real key presses to whichever window has the focus.
key() {
  xdotool key --clearmodifiers --delay 60 "$@"
  sleep 0.2
}

# type_text TEXT: types the text into the focused window.
type_text() {
  xdotool type --clearmodifiers --delay 25 -- "$1"
  sleep 0.2
}

# dialog TITLE_REGEX: waits for the program's dialog with that title, focuses it, prints its id.
dialog() {
  local id
  id=$(window_of_app "$1" "${2:-10}")
  activate "$id"
  printf '%s\n' "$id"
}

# wait_dialog_gone ID: waits until the window is no longer shown.
wait_dialog_gone() {
  local id=$1 deadline=$((SECONDS + 10))
  while xdotool search --all --onlyvisible --pid "$APP_PID" --name '.' 2>/dev/null | grep -qx "$id"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the dialog $id stayed open"
    sleep 0.1
  done
}

# answer_text TITLE_REGEX TEXT: types TEXT into that text-entry dialog and confirms with Enter.
answer_text() {
  local id
  id=$(dialog "$1")
  key ctrl+a BackSpace
  [ -z "$2" ] || type_text "$2"
  key Return
  wait_dialog_gone "$id"
}

# expect_message TITLE MESSAGE: the dialog of that title, which has the focus, says MESSAGE.
expect_message() {
  local deadline=$((SECONDS + 5)) seen=""
  while :; do
    seen=$(atspi labels 2>&1) || true
    case "$seen" in *"$2"*) note "ok: the box [$1] says [$2]"; return 0 ;; esac
    [ "$SECONDS" -lt "$deadline" ] || fail "the box [$1] should say [$2]; it shows [$seen]"
    sleep 0.2
  done
}

# answer_question TITLE yes|no [MESSAGE]: answers a Yes/No message box by its button's
# mnemonic, after checking its message when one is given.
answer_question() {
  local id
  id=$(dialog "^$1\$")
  [ -z "${3:-}" ] || expect_message "$1" "$3"
  case "$2" in
    yes) key alt+y ;;
    no) key alt+n ;;
    *) fail "answer_question: yes or no, not $2" ;;
  esac
  wait_dialog_gone "$id"
}

# expect_no_more TITLE_REGEX WHAT: after a command has ended, no further window of that title
# may come up (within a second). One that does is reported and closed with Escape, each time,
# so the scenario can go on.
expect_no_more() {
  local id count=0
  sleep 1
  while has_window "$1"; do
    count=$((count + 1))
    [ "$count" -le 5 ] || fail "$2: the window /$1/ keeps coming back"
    id=$(dialog "$1")
    key Escape
    wait_dialog_gone "$id"
    sleep 1
  done
  if [ "$count" -gt 0 ]; then
    soft_fail "$2: the window /$1/ came up $count more time(s)"
  else
    note "ok: $2"
  fi
}

# dismiss TITLE [MESSAGE]: closes a message box with a single button (Enter), after checking
# its message when one is given.
dismiss() {
  local id
  id=$(dialog "^$1\$")
  [ -z "${2:-}" ] || expect_message "$1" "$2"
  key Return
  wait_dialog_gone "$id"
}

# set_clipboard FILE: offers the file's bytes as the clipboard's text (as another program
# would), until the end of the scenario or until something else takes the clipboard.
set_clipboard() {
  xclip -quiet -selection clipboard -i "$1" >/dev/null 2>&1 &
  HELPER_PIDS+=("$!")
  wait_until 5 "the clipboard to be taken" xclip -o -selection clipboard
}

# ---- what the program left behind ------------------------------------------------------------

# sql QUERY: runs the query on the working directory's db.dat.
sql() { sqlite3 -batch -noheader -cmd '.timeout 3000' "$APP_DIR/db.dat" "$1"; }

# wait_sql SECONDS QUERY EXPECTED: polls the query until it prints EXPECTED.
wait_sql() {
  local seconds=$1 query=$2 expected=$3 seen=""
  local deadline=$((SECONDS + seconds))
  while :; do
    seen=$(sql "$query" 2>&1) || true
    [ "$seen" = "$expected" ] && { note "ok: [$query] = [$expected]"; return 0; }
    [ "$SECONDS" -lt "$deadline" ] || fail "db.dat: [$query] expected [$expected], saw [$seen]"
    sleep 0.1
  done
}

# schema_sql: the store's own tables, for preparing a db.dat before the program starts.
schema_sql() {
  cat <<'SQL'
CREATE TABLE IF NOT EXISTS "category" ("id" INTEGER NOT NULL PRIMARY KEY, "name" VARCHAR(255) NOT NULL, "parent_id" INTEGER);
CREATE TABLE IF NOT EXISTS "note" ("id" INTEGER NOT NULL PRIMARY KEY, "name" VARCHAR(255) NOT NULL, "content" TEXT, "parent_id" INTEGER NOT NULL, FOREIGN KEY ("parent_id") REFERENCES "category" ("id") ON DELETE CASCADE);
CREATE INDEX IF NOT EXISTS "note_parent_id" ON "note" ("parent_id");
INSERT INTO "category" ("id", "name", "parent_id") VALUES (1, 'root', NULL);
SQL
}

# prepare_db SQL: a db.dat with the store's tables, the root directory and the given rows.
prepare_db() { { schema_sql; printf '%s\n' "$1"; } | sqlite3 -batch "$APP_DIR/db.dat"; }

# screenshot NAME: the whole screen, as <artifacts>/<scenario>-NAME.png.
screenshot() {
  mkdir -p "$MARLOWEN_ARTIFACTS"
  import -window root "$MARLOWEN_ARTIFACTS/$SCENARIO-$1.png" 2>/dev/null
}

# cues: the program's sounds heard so far, one name per line (complete once it has ended).
# No capture file means the program never opened its sound device: nothing was heard.
cues() {
  [ -e "$AUDIO_FILE" ] || return 0
  "$MARLOWEN_TEST_TOOLS/cues.py" "$AUDIO_FILE" "$MARLOWEN_SOURCE_DIR/sounds"
}

# ---- the window over AT-SPI ------------------------------------------------------------------

atspi() { "${ATSPI_PREFIX[@]}" "$MARLOWEN_TEST_TOOLS/e2e_atspi.py" "$APP_PID" "$@"; }

# cells_of tree|list: the cells of the directory tree or the note list as NAME<TAB>STATES.
cells_of() {
  case "$1" in
    tree) atspi cells "tree table" ;;
    list) atspi cells table ;;
    *) fail "cells_of: tree or list, not $1" ;;
  esac
}

# cell_names tree|list: only the names, one per line.
cell_names() { cells_of "$1" | cut -f1; }

# focused_cell tree|list: the name of the focused cell, empty when there is none.
focused_cell() { cells_of "$1" | awk -F'\t' '$2 ~ /(^|,)focused(,|$)/ { print $1 }'; }

# atspi_reachable: fails with the tool's reason when the window cannot be read at all.
atspi_reachable() {
  local reason status=0
  reason=$(atspi dump --timeout 15 2>&1 >/dev/null) || status=$?
  [ "$status" -ne 2 ] || fail "the window cannot be read over AT-SPI: $reason"
}

# wait_atspi SECONDS DESCRIPTION EXPECTED COMMAND...: polls the AT-SPI command until its output
# equals EXPECTED (the toolkit updates its accessible objects at idle time).
wait_atspi() {
  local seconds=$1 description=$2 expected=$3 seen=""
  shift 3
  local deadline=$((SECONDS + seconds))
  while :; do
    seen=$("$@" 2>&1) || true
    [ "$seen" = "$expected" ] && { note "ok: $description"; return 0; }
    [ "$SECONDS" -lt "$deadline" ] || fail "$description: expected [$expected], saw [$seen]"
    sleep 0.2
  done
}

# editor_text: the note editor's text; fails (status 1) while the editor is hidden.
editor_text() { atspi editor; }
editor_shown() { atspi editor >/dev/null 2>&1; }
editor_hidden() {
  local status=0
  atspi editor >/dev/null 2>&1 || status=$?
  [ "$status" -eq 1 ]
}

# focused_control: "text" (the editor), "table" (the note list) or "tree table" (the tree).
focused_control() { atspi focus; }

# focus_editor: a real click into the editor, for typing whatever the focus was.
focus_editor() {
  local point
  point=$(atspi where text) || fail "no editor to click into"
  # shellcheck disable=SC2086
  xdotool mousemove --sync $point click 1
  wait_atspi 5 "the editor has the focus after a click into it" text focused_control
}

# expect_editor_focus HOW: opening a note gives the editor the keyboard focus; if it does
# not, that is reported and a click puts the focus there so the scenario can go on.
expect_editor_focus() {
  local deadline=$((SECONDS + 3)) seen=""
  while :; do
    seen=$(focused_control 2>&1) || true
    [ "$seen" = text ] && { note "ok: the editor has the focus after $1"; return 0; }
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.2
  done
  soft_fail "after $1 the keyboard focus should be in the editor, but is in [$seen]"
  focus_editor
}

# click_cell tree|list NAME: a real left click on the middle of that cell.
click_cell() {
  local role point
  case "$1" in tree) role="tree table" ;; list) role=table ;; *) fail "click_cell: tree or list" ;; esac
  point=$(atspi where "$role" "$2") || fail "no cell [$2] to click in the $1"
  # shellcheck disable=SC2086
  xdotool mousemove --sync $point click 1
  sleep 0.2
}

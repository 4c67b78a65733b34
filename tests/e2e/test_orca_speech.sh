#!/usr/bin/env bash
# What a blind user hears: the real program under a real Orca, driven by real keystrokes, with
# every step checked against what Orca spoke (its debug log's "SPEECH OUTPUT" lines).
#
# Orca, its speech server and the accessibility bus run in a D-Bus session of this test's own,
# with private runtime, home and configuration directories, so runs side by side never meet.
# Every wait has a deadline and a watchdog bounds the whole run, so a hung Orca or speech
# server ends the test with a failure instead of holding it until CTest's timeout.
set -euo pipefail
if [ -z "${MARLOWEN_ORCA_SESSION:-}" ]; then
  export MARLOWEN_ORCA_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
begin_scenario

READER_PIDS=()   # everything this test started for the screen reader, by PID
SAVED_BUS_ADDRESS="" # the display's own accessibility bus, put back at the end
SPEECHD_PID=""
ORCA_LOG=""
MARK=0

# ---- the screen reader's session -------------------------------------------------------------

# The speech server's modules (espeak-ng) can outlive it: collect them by parentage while it runs.
note_speech_modules() {
  [ -n "$SPEECHD_PID" ] || return 0
  local child
  for child in $(pgrep -P "$SPEECHD_PID" 2>/dev/null || true); do
    case " ${READER_PIDS[*]} " in *" $child "*) ;; *) READER_PIDS+=("$child") ;; esac
  done
}

stop_reader() {
  note_speech_modules
  local pid index
  # In the reverse order of starting: Orca before its speech server and bus.
  for ((index = ${#READER_PIDS[@]} - 1; index >= 0; index--)); do
    pid=${READER_PIDS[index]}
    kill "$pid" 2>/dev/null || true
  done
  sleep 0.3
  for pid in "${READER_PIDS[@]}"; do
    kill -9 "$pid" 2>/dev/null || true
  done
  READER_PIDS=()
  if [ -n "$SAVED_BUS_ADDRESS" ]; then
    xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "$SAVED_BUS_ADDRESS" 2>/dev/null || true
  fi
  if [ -n "$ORCA_LOG" ] && [ -s "$ORCA_LOG" ]; then
    grep -F "SPEECH OUTPUT:" "$ORCA_LOG" >"$MARLOWEN_ARTIFACTS/$SCENARIO-spoken.txt" 2>/dev/null || true
    [ "${1:-0}" -eq 0 ] || cp "$ORCA_LOG" "$MARLOWEN_ARTIFACTS/$SCENARIO-orca-debug.log" 2>/dev/null || true
  fi
}

on_exit() {
  local status=$?
  [ "$status" -ne 0 ] || [ "$SOFT_FAILURES" -eq 0 ] || status=1
  [ -z "${WATCHDOG_PID:-}" ] || kill "$WATCHDOG_PID" 2>/dev/null || true
  # The program first: it talks to the bus that goes next.
  if app_running; then
    kill "$APP_PID" 2>/dev/null || true
  fi
  stop_reader "$status"
  (exit "$status")
  cleanup
}
trap on_exit EXIT
trap 'fail "the whole run took longer than its watchdog allows"' TERM

# The watchdog: well inside CTest's limit, with room left to stop everything.
(
  sleep 240 &
  sleeper=$!
  trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
  wait "$sleeper" && kill -TERM $$
) 2>/dev/null &
WATCHDOG_PID=$!

start_accessibility_bus() {
  # A bus advertised on the display's root window is tried before the session's: take it down
  # for the run, so the program and Orca meet on this session's own bus.
  SAVED_BUS_ADDRESS=$(xprop -root AT_SPI_BUS 2>/dev/null | sed -n 's/^AT_SPI_BUS(STRING) = "\(.*\)"$/\1/p') || true
  xprop -root -remove AT_SPI_BUS 2>/dev/null || true
  # Without a display it advertises itself on the session bus alone.
  env -u DISPLAY /usr/libexec/at-spi-bus-launcher --launch-immediately >>"$WORK/reader.log" 2>&1 &
  READER_PIDS+=("$!")
  wait_until 10 "the accessibility bus" timeout 5 /usr/bin/python3 -c '
import pyatspi
pyatspi.Registry.getDesktop(0).childCount'
  timeout 10 gsettings set org.gnome.desktop.interface toolkit-accessibility true ||
    fail "gsettings could not turn toolkit accessibility on"
}

# Orca's own spawn of the speech server blocks it after two utterances on a machine without a
# sound device: start one first, writing into ALSA's null device.
start_speech_server() {
  local conf="$READER_DIR/speechd-conf"
  cp -r /etc/speech-dispatcher "$conf"
  printf '%s\n' 'AudioOutputMethod "alsa"' 'AudioALSADevice "null"' 'DefaultModule espeak-ng' >>"$conf/speechd.conf"
  local socket="$XDG_RUNTIME_DIR/speech-dispatcher/speechd.sock"
  mkdir -p "$XDG_RUNTIME_DIR/speech-dispatcher" "$READER_DIR/speechd-log"
  speech-dispatcher -s -t 0 -C "$conf" -c unix_socket -S "$socket" -L "$READER_DIR/speechd-log" \
    -P "$READER_DIR/speechd.pid" >>"$WORK/reader.log" 2>&1 &
  SPEECHD_PID=$!
  READER_PIDS+=("$SPEECHD_PID")
  wait_until 10 "the speech server's socket" test -S "$socket"
  timeout 15 spd-say -w "test" >>"$WORK/reader.log" 2>&1 || fail "the speech server does not speak"
  note_speech_modules
}

# A copy of Orca's launcher that writes its debug log line by line (the stock one buffers it,
# and the tail is what a check needs) and that leaves other users' Orcas alone: its --replace
# would end every process named orca of this user, other runs' included.
orca_launcher() {
  local copy="$READER_DIR/orca"
  sed -e "s/open(args.debug_file, 'w')/open(args.debug_file, 'w', buffering=1)/" \
    -e "s/'pgrep -u %s -x orca' % os.getuid()/'true'/" /usr/bin/orca >"$copy"
  grep -q "buffering=1" "$copy" || fail "Orca's launcher has changed: no debug file to make line-buffered"
  grep -q "'true'" "$copy" || fail "Orca's launcher has changed: its search for other Orcas is not where it was"
  printf '%s\n' "$copy"
}

start_orca() {
  ORCA_LOG="$READER_DIR/orca-debug.log"
  : >"$ORCA_LOG"
  /usr/bin/python3 "$(orca_launcher)" --replace -u "$READER_DIR/orca-prefs" --debug-file="$ORCA_LOG" \
    >>"$WORK/reader.log" 2>&1 &
  READER_PIDS+=("$!")
  local deadline=$((SECONDS + 30))
  until grep -q "SPEECH OUTPUT:" "$ORCA_LOG"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "Orca spoke nothing within 30s of its start"
    sleep 0.2
  done
  note_speech_modules
  sleep 2 # Orca settles after its first words, before it follows a new window
  note "Orca is speaking"
}

READER_DIR="$WORK/reader"
mkdir -p "$READER_DIR/runtime" "$READER_DIR/home" "$READER_DIR/config" "$READER_DIR/orca-prefs"
chmod 700 "$READER_DIR/runtime"
export XDG_RUNTIME_DIR="$READER_DIR/runtime" HOME="$READER_DIR/home" XDG_CONFIG_HOME="$READER_DIR/config"
export NO_AT_BRIDGE=0 GTK_A11Y=atspi

# ---- what Orca says --------------------------------------------------------------------------

spoken_since_mark() {
  tail -n "+$((MARK + 1))" "$ORCA_LOG" | sed -n "s/.*SPEECH OUTPUT: '\(.*\)' *{.*/\1/p"
}

# mark: what Orca says from now on is what the next check reads.
mark() { MARK=$(wc -l <"$ORCA_LOG"); }

# heard TEXT...: every text was spoken since the mark (each within one utterance or across them).
heard() {
  local spoken text
  spoken=$(spoken_since_mark | tr '\n' ' ')
  for text in "$@"; do
    case "$spoken" in *"$text"*) ;; *) return 1 ;; esac
  done
}

# expect_spoken WHAT SECONDS TEXT...: waits until Orca has said every text since the mark;
# reports what it said instead when it has not, and goes on with the scenario.
expect_spoken() {
  local what=$1 seconds=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until heard "$@"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      soft_fail "$what: Orca should have said [$*]; it said [$(spoken_since_mark | paste -sd '|')]"
      return 0
    fi
    sleep 0.2
  done
  note "ok: $what: [$(spoken_since_mark | paste -sd '|')]"
}

# press KEY...: a mark, then the keys.
press() {
  mark
  key "$@"
}

# ---- the store -------------------------------------------------------------------------------

prepare_db "
INSERT INTO category (id, name, parent_id) VALUES (2, 'Work', 1), (3, 'home', 1);
INSERT INTO note (id, name, content, parent_id) VALUES
  (1, 'Budget', 'Q1 numbers
Q2 plans', 2),
  (2, 'Plans', 'Trip in May', 2);"

start_accessibility_bus
start_speech_server
start_orca

# ---- start: the tree's cursor on the root, nothing selected ----------------------------------

mark
start_app
expect_spoken "at start, the current directory" 10 "Marlowen" "collapsed"
press KP_Enter
expect_spoken "where-am-I at start" 10 "Marlowen" "collapsed"

press Down
sleep 1
press Right
expect_spoken "Right on the root at start" 10 "expanded"
wait_atspi 5 "the root is open" $'Marlowen\nWork\nhome' cell_names tree

# Guard: a move in the tree names the item with its level.
press Down
expect_spoken "Down to a directory" 10 "Work" "tree level 2"

# ---- the note list ---------------------------------------------------------------------------

press Tab
expect_spoken "Tab into the list" 10 "Budget"
press Down
expect_spoken "Down in the list (guard)" 10 "Plans"

# The Delete question, its caption, and back in the list the note at the caret.
press Delete
dialog_id=$(dialog '^Delete$')
expect_spoken "the Delete question (guard)" 10 "Are you sure you want to delete this note?"
expect_spoken "the Delete question's caption" 5 "Delete"
mark
key alt+n
wait_dialog_gone "$dialog_id"
expect_spoken "back in the list after the Delete question" 10 "Plans"

# A new note: the dialog's prompt, then the new note's name where the caret now is.
press ctrl+n
dialog_id=$(dialog '^New note $')
expect_spoken "the new-note dialog's prompt (guard)" 10 "Enter the new note name"
type_text "Agenda"
mark
key Return
wait_dialog_gone "$dialog_id"
wait_atspi 5 "the caret on the new note" Agenda focused_cell list
expect_spoken "the new note" 10 "Agenda"

# An error box: its caption and message; afterwards the note at the caret.
press ctrl+n
dialog_id=$(dialog '^New note $')
type_text "Budget"
mark
key Return
# xdotool dies of a window that vanishes while it searches: let the dialog go first.
wait_dialog_gone "$dialog_id"
error_id=$(dialog '^Error$')
expect_spoken "the error box" 10 "That note already exists"
expect_spoken "the error box's caption" 5 "Error"
mark
key Return
wait_dialog_gone "$error_id"
expect_spoken "back in the list after the error box" 10 "Agenda"

# ---- opening a note: Space, Return, a click --------------------------------------------------
# The editor is named by its label, the note's name; Orca then reads the line at the caret,
# the first.

press Down
expect_spoken "Down from the new note" 10 "Budget"
press space
wait_until 5 "Budget to open" editor_shown
expect_spoken "opening a note with Space" 10 "Budget text" "Q1 numbers"
press Escape
wait_until 5 "the editor to close" editor_hidden
expect_spoken "back in the list after closing the note" 10 "Budget"

press End
expect_spoken "End in the list" 10 "Plans"
press Return
wait_until 5 "Plans to open" editor_shown
expect_spoken "opening a note with Return" 10 "Plans text" "Trip in May"

# The discard question and its caption, after typing into the open note.
wait_atspi 5 "the editor has the focus" text focused_control
type_text "x"
press Escape
dialog_id=$(dialog '^Discarde$')
expect_spoken "the discard question" 10 "Are you sure you want to discarde this note?"
expect_spoken "the discard question's caption" 5 "Discarde"
mark
key alt+y
wait_dialog_gone "$dialog_id"
wait_until 5 "the editor to close" editor_hidden
expect_spoken "back in the list after the discard question" 10 "Plans"

mark
click_cell list Budget
wait_until 5 "Budget to open by a click" editor_shown
expect_spoken "opening a note with a click" 10 "Budget text" "Q1 numbers"

screenshot end
stop_app

#!/usr/bin/env bash
# Keys typed right after a 10 MB note opens all reach the editor, in order, however the note
# was opened: Space, Page Down, a click or Return. The keys come from another process at a
# typist's pace, while the editor is still laying the text out.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_scenario

# Two notes of about 10 MB each, in lines as a long text has them.
line="the quick brown fox jumps over the lazy dog 0123456789"
big="replace(hex(zeroblob(100000)), '00', '$line' || char(10)) || replace(hex(zeroblob(100000)), '00', '$line' || char(10))"
prepare_db "INSERT INTO note (id, name, content, parent_id) VALUES (1, 'first big', $big, 1), (2, 'second big', $big, 1);"
check "the size of each note" "11000000" "$(sql "SELECT length(content) FROM note WHERE id = 1")"

start_app
atspi_reachable
# Choosing the root fills the list (Space on the root would only beep).
click_cell tree Marlowen
wait_atspi 10 "the root's notes are listed" $'first big\nsecond big' cell_names list
key Tab
wait_atspi 5 "the list has the focus" table focused_control

# open_and_type HOW ID WORD KEY...: opens with the keys (none: a click on the note's cell),
# types WORD at once at 100 ms a key, saves, and checks that the stored text starts with it.
open_and_type() {
  local how=$1 id=$2 word=$3
  shift 3
  if [ $# -gt 0 ]; then key "$@"; else click_cell list "$(sql "SELECT name FROM note WHERE id = $id")"; fi
  # No sleep: the keys follow the opening key as a quick typist's would.
  xdotool type --delay 100 -- "$word"
  key ctrl+s
  wait_sql 30 "SELECT substr(content, 1, ${#word}) FROM note WHERE id = $id" "$word"
  # The window is slow to answer AT-SPI while it lays the text out.
  wait_atspi 20 "after $how, the editor kept the focus" text focused_control
  key Escape
  wait_until 10 "the editor to close after $how" editor_hidden
  wait_atspi 5 "the list has the focus again after $how" table focused_control
}

open_and_type "Space" 1 "spacekeysarrivinginorderone" space
open_and_type "Page Down" 2 "pagedownkeysarrivinginordertwo" Next
open_and_type "a click" 1 "clickedkeysarrivinginorderthree"
open_and_type "Return" 1 "returnkeysarrivinginorderfour" Return
expected="returnkeysarrivinginorderfourclickedkeysarrivinginorderthreespacekeysarrivinginorderone$line"
check "the first note, typed three times at its start" "$expected" \
  "$(sql "SELECT substr(content, 1, ${#expected}) FROM note WHERE id = 1")"
check "nothing but the notes changed" "2" "$(sql "SELECT count(*) FROM note")"
stop_app

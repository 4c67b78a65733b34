#!/usr/bin/env bash
# The whole road of a note with real keys: a directory, a note in it, opened, typed, saved, closed.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_scenario

start_app
atspi_reachable
wait_sql 5 "SELECT id, name, quote(parent_id) FROM category" "1|root|NULL"

key ctrl+d
answer_text '^New note directory$' 'Work'
wait_sql 5 "SELECT id, name, parent_id FROM category WHERE id <> 1" "2|Work|1"

key ctrl+n
answer_text '^New note $' 'groceries'
wait_sql 5 "SELECT name, parent_id, quote(content) FROM note" "groceries|2|''"
# The new entry has the list's caret, unselected: the note is not open yet.
wait_atspi 5 "the new note has the list's caret, unselected" $'groceries\tfocused,active' cells_of list
editor_hidden || fail "the editor opened before the note was chosen"

# Space chooses the entry under the caret, as a user would, and that opens the note.
key space
wait_until 5 "the editor to open on Space" editor_shown
check "editor text of a new note" "" "$(editor_text)"
expect_editor_focus "opening a note with Space"

type_text 'milk, eggs'
key Return
type_text 'bread'
wait_atspi 5 "the typed text is in the editor" $'milk, eggs\nbread' editor_text
screenshot typed
key ctrl+s
wait_sql 5 "SELECT content FROM note WHERE name = 'groceries'" $'milk, eggs\nbread'
sleep 0.6 # let the save cue play out before the close cue replaces it

# Saved text closes without a question, and the list gets the caret back.
key Escape
wait_until 5 "the editor to close on Escape" editor_hidden
check_no_window '^Discarde$' "Escape after Ctrl+S asks no discard question"
wait_atspi 5 "after closing, the list's caret is on the note, unselected" $'groceries\tfocused,active' cells_of list
sleep 0.6

# A click on the same entry opens the note again, with what was stored.
click_cell list groceries
wait_until 5 "the editor to open again on a click" editor_shown
check "the reopened note's text" $'milk, eggs\nbread' "$(editor_text)"
expect_editor_focus "opening a note with a click"
screenshot reopened
sleep 0.6

stop_app
check "db.dat after quitting" $'groceries|2|milk, eggs\nbread' "$(sql "SELECT name, parent_id, content FROM note")"
check "the cues, in order" $'opennote\nsavenote\nclosenote\nopennote' "$(cues)"

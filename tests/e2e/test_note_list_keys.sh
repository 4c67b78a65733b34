#!/usr/bin/env bash
# The note list's own keys with real keystrokes: the caret keys (which must not open a note),
# Ctrl+C to the clipboard, F2 rename with its duplicate test, and Delete.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_scenario

start_app
atspi_reachable
key ctrl+d
answer_text '^New note directory$' 'Fruit'
for name in banana Apple cherry; do
  key ctrl+n
  answer_text '^New note $' "$name"
done
wait_sql 5 "SELECT group_concat(name, ',') FROM (SELECT name FROM note WHERE parent_id = 2 ORDER BY id)" "banana,Apple,cherry"
# Sorted without regard to case; the caret on the entry made last.
wait_atspi 5 "the list in order" $'Apple\nbanana\ncherry' cell_names list
wait_atspi 5 "the caret on the newest note" cherry focused_cell list

# key, then where the caret must be; none of these moves selects or opens anything.
moves=(
  "Home Apple"
  "Down banana"
  "Down cherry"
  "Down cherry"
  "Up banana"
  "End cherry"
  "Up banana"
  "Up Apple"
  "Up Apple"
)
for move in "${moves[@]}"; do
  read -r keysym expected <<<"$move"
  key "$keysym"
  wait_atspi 5 "$keysym puts the caret on $expected" "$expected" focused_cell list
done
selected=$(cells_of list | awk -F'\t' '$2 ~ /selected/ { print $1 }')
check "entries selected by the caret keys" "" "$selected"
editor_hidden || fail "a caret key opened a note"
screenshot caret

# Ctrl+C copies the name at the caret.
key Down
wait_atspi 5 "the caret on banana" banana focused_cell list
key ctrl+c
wait_until 5 "the clipboard to hold a text" xclip -o -selection clipboard
check "the clipboard after Ctrl+C" banana "$(xclip -o -selection clipboard)"
# C without Ctrl is consumed and copies nothing.
printf 'other' >"$WORK/other.txt"
set_clipboard "$WORK/other.txt"
key c
check "the clipboard after a plain C" other "$(xclip -o -selection clipboard)"

# F2 with a name another note has (A-Z case folded) changes nothing.
key F2
answer_text '^Rename note$' 'APPLE'
dismiss Error "There's already a note with this name"
check "names after a duplicate rename" "Apple,banana,cherry" "$(sql "SELECT group_concat(name, ',') FROM (SELECT name FROM note ORDER BY name COLLATE NOCASE)")"

key F2
answer_text '^Rename note$' 'blueberry'
wait_sql 5 "SELECT name FROM note WHERE id = 1" "blueberry"
wait_atspi 5 "the list shows the new name" $'Apple\nblueberry\ncherry' cell_names list

# Delete asks; Yes removes the note at the caret.
key Delete
answer_question Delete yes "Are you sure you want to delete this note?"
wait_sql 5 "SELECT group_concat(name, ',') FROM (SELECT name FROM note ORDER BY id)" "Apple,cherry"
wait_atspi 5 "the list after the deletion" $'Apple\ncherry' cell_names list
screenshot deleted

# With Apple open and typed into, deleting another note leaves the editor and its text alone.
key Home space
wait_until 5 "Apple to open" editor_shown
focus_editor
type_text 'unsaved words'
key shift+Tab
wait_atspi 5 "Shift+Tab from the editor goes to the list" table focused_control
key End
wait_atspi 5 "the caret on cherry" cherry focused_cell list
key Delete
answer_question Delete yes
wait_sql 5 "SELECT group_concat(name, ',') FROM note" "Apple"
check "the editor after deleting another note" "unsaved words" "$(editor_text)"

# Deleting the open note itself closes the editor, without the discard question.
key Home
wait_atspi 5 "the caret on Apple" Apple focused_cell list
key Delete
answer_question Delete yes
wait_sql 5 "SELECT count(*) FROM note" "0"
wait_until 5 "the editor to close with its note" editor_hidden
check_no_window '^Discarde$' "deleting the open note asks no discard question"
stop_app

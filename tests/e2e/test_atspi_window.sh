#!/usr/bin/env bash
# What a screen reader reads of the window, for a store made beforehand: the tree's root and
# directories as named cells, the note list's names, the open note's text; plus the tree's beep.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_scenario

# Row 1 renamed, a sub-directory, an orphan (parent 99) with a note, notes with text and null.
prepare_db "
UPDATE category SET name = 'renamed root' WHERE id = 1;
INSERT INTO category (id, name, parent_id) VALUES (2, 'Work', 1), (3, 'home', 1), (4, 'Reports', 2), (5, 'Lost', 99);
INSERT INTO note (id, name, content, parent_id) VALUES
  (1, 'budget', 'Q1 numbers
Q2 plans', 2),
  (2, 'agenda', NULL, 2),
  (3, 'hidden', 'never listed', 5);"

start_app
atspi_reachable
atspi dump >"$MARLOWEN_ARTIFACTS/$SCENARIO-start.txt"
# Nothing is expanded at start: the root alone, named "Marlowen" whatever row 1 is called.
wait_atspi 5 "at start the tree reads its root alone" "Marlowen" cell_names tree
wait_atspi 5 "at start the tree's cursor is on the root" Marlowen focused_cell tree
wait_atspi 5 "at start the note list is empty" "" cell_names list

# Right opens the root: its directories in label order (the tree control's plain comparison
# of labels, capitals first); the orphan nowhere.
key Right
wait_atspi 5 "the opened root reads its directories" $'Marlowen\nWork\nhome' cell_names tree
check "Work is read as a directory with sub-directories" $'Work\texpandable' "$(cells_of tree | grep '^Work')"
key Down
wait_atspi 5 "the cursor on Work" Work focused_cell tree
wait_atspi 5 "Work's notes, sorted" $'agenda\nbudget' cell_names list
key Right
wait_atspi 5 "Work opened shows Reports" $'Marlowen\nWork\nReports\nhome' cell_names tree

# Enter on a directory beeps (2000 Hz) and changes nothing else.
key Return
sleep 0.5
wait_atspi 5 "the cursor stays on Work after Enter" Work focused_cell tree
editor_hidden || fail "Enter in the tree opened a note"

# The list reads the caret's entry as focused; the open note's text is read from the editor.
key Tab
wait_atspi 5 "the list's caret on the first note" agenda focused_cell list
key Down
wait_atspi 5 "the list's caret on budget" budget focused_cell list
key space
wait_until 5 "budget to open" editor_shown
wait_atspi 5 "the editor reads the note's text" $'Q1 numbers\nQ2 plans' editor_text
check_contains "the label reads the open note's name" "label 'budget'" "$(atspi dump)"
atspi dump >"$MARLOWEN_ARTIFACTS/$SCENARIO-open.txt"
screenshot open

# A note with null content opens empty.
click_cell list agenda
wait_atspi 5 "the editor is empty for a note without content" "" editor_text
check_contains "the label reads agenda" "label 'agenda'" "$(atspi dump)"
sleep 0.6
stop_app
check "the sounds, in order" $'tone 2000\nopennote\nopennote' "$(cues)"

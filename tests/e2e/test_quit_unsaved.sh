#!/usr/bin/env bash
# Quitting while the editor holds unsaved text asks first, however the window is closed:
# No keeps the window and the text; Yes ends the program without saving.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_scenario

prepare_db "
INSERT INTO category (id, name, parent_id) VALUES (2, 'Drafts', 1);
INSERT INTO note (id, name, content, parent_id) VALUES (1, 'letter', 'Dear Sam,', 2);"

start_app
atspi_reachable
key Right Down Tab
wait_atspi 5 "the caret on the only note" letter focused_cell list
key space
wait_until 5 "the note to open" editor_shown
focus_editor
key ctrl+End
type_text ' thanks'
wait_atspi 5 "the typed text" "Dear Sam, thanks" editor_text

# Ctrl+Q: the question; No keeps everything.
key ctrl+q
answer_question Discarde no "Are you sure you want to discarde this note?"
sleep 0.5
app_running || fail "the program ended although the discard was declined"
check "the editor after No" "Dear Sam, thanks" "$(editor_text)"

# The window manager's close (Alt+F4 under openbox, as the close box) asks the same.
focus_main
key alt+F4
answer_question Discarde no
sleep 0.5
app_running || fail "the program ended on the close box although the discard was declined"
screenshot kept

# The menu's "&quit" (Alt+F, Q), answered Yes: the program ends and nothing was saved.
focus_main
key alt+f q
answer_question Discarde yes
wait_exit 10
check "exit status after Yes" 0 "$APP_STATUS"
check "the stored note" "Dear Sam," "$(sql "SELECT content FROM note WHERE id = 1")"

# With the text saved first, Ctrl+Q asks nothing (stop_app fails if the program lingers).
start_app
key Right Down Tab space
wait_until 5 "the note to open" editor_shown
focus_editor
key ctrl+End
type_text ' Bye.'
key ctrl+s
wait_sql 5 "SELECT content FROM note WHERE id = 1" "Dear Sam, Bye."
stop_app

#!/usr/bin/env bash
# A db.dat the user may read but not write (the program runs as an unprivileged user): the
# permission box at start, then the window reads the store and every write fails without harm.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_scenario

prepare_db "
INSERT INTO category (id, name, parent_id) VALUES (2, 'Inbox', 1);
INSERT INTO note (id, name, content, parent_id) VALUES (1, 'old', 'kept as it was', 2);"
# Readable by all, writable by its owner (root) alone, in a directory the user cannot write.
chmod 0644 db.dat
chmod 0755 "$WORK"
before=$(sha256sum db.dat)

launch_app_unprivileged
window_of_app '^Permission error$' >/dev/null
check_no_window '^Marlowen$' "no main window before the permission box is answered"
dismiss "Permission error" "The database file does not have writing permissions. Any writing operations such as creating notes or saving notes will fail."
APP_WINDOW=$(window_of_app '^Marlowen$')
activate "$APP_WINDOW"
check_no_window '^Database error$' "a readable database is not offered for re-creation"
atspi_reachable

# The store is read: Right opens the root, Down reaches Inbox, which lists its note.
key Right Down
wait_atspi 5 "the tree's cursor on Inbox" Inbox focused_cell tree
wait_atspi 5 "Inbox lists its note" old cell_names list
screenshot window

# A new note cannot be stored: nothing is created, one box says why, the window goes on.
key ctrl+n
answer_text '^New note $' 'new idea'
expect_no_more '^New note $' "one Ctrl+N asks for one name"
dismiss Error "attempt to write a readonly database"
check_no_window '^Error$' "a failed note creation shows one box"
app_running || fail "the program ended after a failed write"
check "notes after Ctrl+N on a read-only file" "1|old" "$(sql "SELECT id, name FROM note")"
wait_atspi 5 "the list after the failed creation" old cell_names list

# Nor can a directory.
key ctrl+d
answer_text '^New note directory$' 'new directory'
expect_no_more '^New note directory$' "one Ctrl+D asks for one name"
dismiss Error "attempt to write a readonly database"
check_no_window '^Error$' "a failed directory creation shows one box"
check "directories after Ctrl+D on a read-only file" "1,2" "$(sql "SELECT group_concat(id) FROM category")"
wait_atspi 5 "the tree after the failed creation" $'Marlowen\nInbox' cell_names tree

# Ctrl+S on the open note says the write failed; the typed text stays in the editor.
key Tab
wait_atspi 5 "Tab from the tree goes to the list" table focused_control
key space
wait_until 5 "the note to open" editor_shown
focus_editor
key End
type_text ' and more'
key ctrl+s
dismiss Error "This note could not be saved: attempt to write a readonly database"
check "the editor after the refused save" "kept as it was and more" "$(editor_text)"
check "the stored note after the refused save" "kept as it was" "$(sql "SELECT content FROM note")"
screenshot refused-save

# The text was not stored, so quitting asks before dropping it.
key ctrl+q
answer_question Discarde yes "Are you sure you want to discarde this note?"
wait_exit 10
check "exit status" 0 "$APP_STATUS"
check "db.dat after the run" "$before" "$(sha256sum db.dat)"

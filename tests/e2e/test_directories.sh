#!/usr/bin/env bash
# Directories with real keys: creation below the focused item, the duplicate test, F2 rename,
# Delete with its question, and what the deletion takes along in db.dat.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_scenario

start_app
atspi_reachable

key ctrl+d
answer_text '^New note directory$' 'Projects'
wait_sql 5 "SELECT id, name, parent_id FROM category WHERE id <> 1" "2|Projects|1"
key ctrl+n
answer_text '^New note $' 'plan'
wait_sql 5 "SELECT name, parent_id FROM note" "plan|2"

# The new directory goes below the tree's focused item: Projects, back in the tree.
key shift+Tab
wait_atspi 5 "Shift+Tab from the list goes to the tree" "tree table" focused_control
wait_atspi 5 "the tree's cursor is still on Projects" Projects focused_cell tree
key ctrl+d
answer_text '^New note directory$' 'Sub'
wait_sql 5 "SELECT id, name, parent_id FROM category WHERE name = 'Sub'" "3|Sub|2"
wait_atspi 5 "the new sub-directory is focused in the tree" Sub focused_cell tree
key ctrl+n
answer_text '^New note $' 'subnote'
wait_sql 5 "SELECT name, parent_id FROM note ORDER BY id" $'plan|2\nsubnote|3'

# An empty name is refused with a box; a cancelled dialog creates nothing.
key ctrl+d
answer_text '^New note directory$' ''
dismiss Error "Directory name can't be empty"
key ctrl+d
cancelled=$(dialog '^New note directory$')
type_text 'never made'
key Escape
wait_dialog_gone "$cancelled"
check "rows after an empty name and a cancel" 3 "$(sql "SELECT count(*) FROM category")"

# Names differing only in the case of A-Z are duplicates among siblings.
key shift+Tab Home
wait_atspi 5 "Home in the tree goes to the root" Marlowen focused_cell tree
key ctrl+d
answer_text '^New note directory$' 'PROJECTS'
dismiss Error "That item already exists"
check "rows after a duplicate name" 3 "$(sql "SELECT count(*) FROM category")"

# F2 renames the focused directory in place.
key Down
wait_atspi 5 "Down in the tree goes to Projects" Projects focused_cell tree
key F2
answer_text '^Rename directory$' 'Archive'
wait_sql 5 "SELECT name, parent_id FROM category WHERE id = 2" "Archive|1"
wait_atspi 5 "the tree shows the new name" $'Marlowen\nArchive\nSub' cell_names tree
screenshot renamed

# Delete asks first; No keeps everything.
key Delete
answer_question Delete no "Are you sure you want to delete this directory?"
check "rows after answering No" "3|2" "$(sql "SELECT (SELECT count(*) FROM category), (SELECT count(*) FROM note)")"

# Yes removes the directory's row and its notes; the sub-directory's row and note stay in the
# file, out of sight.
wait_atspi 5 "the tree still has the focus on Archive" Archive focused_cell tree
key Delete
answer_question Delete yes
wait_sql 5 "SELECT id, name, quote(parent_id) FROM category ORDER BY id" $'1|root|NULL\n3|Sub|2'
check "notes after the deletion" "subnote|3" "$(sql "SELECT name, parent_id FROM note")"
wait_atspi 5 "the tree shows the root alone" "Marlowen" cell_names tree
screenshot deleted

# Delete on the root asks nothing and deletes nothing.
wait_atspi 5 "the tree's cursor is on the root" Marlowen focused_cell tree
key Delete
sleep 1
check_no_window '^Delete$' "Delete on the root asks nothing"
check "rows after Delete on the root" 2 "$(sql "SELECT count(*) FROM category")"

stop_app

# The next start shows none of the orphans either.
start_app
key Right
sleep 0.5
wait_atspi 5 "after a restart the tree shows the root alone" "Marlowen" cell_names tree
stop_app

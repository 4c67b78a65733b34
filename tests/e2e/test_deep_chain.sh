#!/usr/bin/env bash
# A chain of 300,000 nested directories: the program opens it, quits cleanly, and deletes its
# top and quits cleanly again; the tree's nodes are freed without a stack overflow.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_scenario

prepare_db "WITH RECURSIVE level(n) AS (SELECT 2 UNION ALL SELECT n + 1 FROM level WHERE n < 300001)
            INSERT INTO category (id, name, parent_id) SELECT n, 'level ' || n, n - 1 FROM level;"
check "rows in the chain" 300001 "$(sql "SELECT count(*) FROM category")"

start_app
atspi_reachable
key Right
wait_atspi 10 "the root opens on the chain's top" $'Marlowen\nlevel 2' cell_names tree
stop_app

start_app
key Right Down
wait_atspi 10 "Down goes to the chain's top" "level 2" focused_cell tree
key Delete
answer_question Delete yes "Are you sure you want to delete this directory?"
wait_sql 10 "SELECT count(*) FROM category WHERE id = 2" 0
wait_atspi 10 "the tree shows the root alone" "Marlowen" cell_names tree
app_running || fail "the program ended on the Delete"
stop_app
check "the rows below the deleted top stay in the file" 299999 "$(sql "SELECT count(*) FROM category WHERE id > 2")"

#!/usr/bin/env bash
# A db.dat that is no regular file (a named pipe, a socket, a device) ends start-up at once with
# a message on stderr and status 1, and is left as it was; a symbolic link to a database file
# serves as the file.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_scenario

# expect_refused WHAT KIND: the program must end within 10 s (a hang is killed and fails),
# with status 1 and a message that names db.dat and what it is.
expect_refused() {
  local what=$1 kind=$2 status=0
  timeout -s KILL 10 "$MARLOWEN_BIN" </dev/null >"$WORK/out.txt" 2>"$WORK/err.txt" || status=$?
  [ "$status" -ne 137 ] || fail "$what: start-up still hung after 10 s"
  check "$what: exit status" 1 "$status"
  check_contains "$what: the message on stderr" "db.dat is not a regular file but $kind" "$(cat "$WORK/err.txt")"
  check_no_window '^Marlowen$' "$what: no window stays behind"
}

mkfifo db.dat
expect_refused "a named pipe" "a named pipe (FIFO)"
[ -p db.dat ] || fail "the named pipe was replaced"
rm db.dat

python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' db.dat
expect_refused "a socket" "a socket"
[ -S db.dat ] || fail "the socket was replaced"
rm db.dat

ln -s /dev/null db.dat
expect_refused "a link to a device" "a device"
[ -L db.dat ] || fail "the link was replaced"
rm db.dat

# A link to a database file: the window opens on it, and what is made lands in the target.
prepare_db "INSERT INTO category (id, name, parent_id) VALUES (2, 'Linked', 1);"
mkdir store
mv db.dat store/notes.sqlite
ln -s store/notes.sqlite db.dat
start_app
check_no_window '^Database error$' "a linked database is no damaged one"
key ctrl+d
answer_text '^New note directory$' 'through the link'
wait_sql 5 "SELECT name FROM category WHERE id = 3" "through the link"
stop_app
[ -L db.dat ] || fail "the link was replaced by a file"
check "the target's directories" "root,Linked,through the link" \
  "$(sqlite3 -batch store/notes.sqlite "SELECT group_concat(name) FROM (SELECT name FROM category ORDER BY id)")"

#!/usr/bin/env bash
# A db.dat that is no database: Yes moves it aside and starts on a new one; No ends the program
# with the file untouched.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_scenario

corrupt_text=$'these are my notes, not a database\n'

# --- Yes: the window opens on a new store; the old bytes are kept beside it.
printf '%s' "$corrupt_text" >db.dat
launch_app
answer_question "Database error" yes "Your database file seems to be corrupted. Would you like to re-create it?"
APP_WINDOW=$(window_of_app '^Marlowen$')
activate "$APP_WINDOW"
check_no_window '^Permission error$' "no permission box for a writable corrupt file"
backups=(db.dat.corrupt-*)
[ -e "${backups[0]}" ] || fail "no db.dat.corrupt-* beside the new db.dat; the directory holds: $(ls)"
check "backups made" 1 "${#backups[@]}"
[[ "${backups[0]}" =~ ^db\.dat\.corrupt-[0-9]{8}-[0-9]{6}$ ]] || fail "backup name ${backups[0]} is not db.dat.corrupt-YYYYMMDD-HHMMSS"
check "the backup's bytes" "$(printf '%s' "$corrupt_text" | od -An -c)" "$(od -An -c "${backups[0]}")"
check "the new db.dat's directories" "1|root|NULL" "$(sql "SELECT id, name, quote(parent_id) FROM category")"
check "the new db.dat's integrity" ok "$(sql "PRAGMA integrity_check")"
# The new store works: a directory made now is kept.
key ctrl+d
answer_text '^New note directory$' 'fresh start'
wait_sql 5 "SELECT name, parent_id FROM category WHERE id = 2" "fresh start|1"
screenshot recreated
stop_app
rm -f db.dat db.dat.corrupt-*

# --- No: the program ends at once, status 0, with the file as it was and no window left.
printf '%s' "$corrupt_text" >db.dat
cp db.dat "$WORK/original"
launch_app
window_of_app '^Database error$' >/dev/null
check_no_window '^Marlowen$' "no main window while the check still asks"
answer_question "Database error" no
wait_exit 10
check "exit status after No" 0 "$APP_STATUS"
cmp -s db.dat "$WORK/original" || fail "db.dat changed although re-creation was declined"
leftovers=$(ls -d db.dat.corrupt-* db.dat-journal 2>/dev/null || true)
check "files made beside db.dat" "" "$leftovers"
check "windows titled Marlowen left" "" "$(xdotool search --name '^Marlowen$' 2>/dev/null || true)"

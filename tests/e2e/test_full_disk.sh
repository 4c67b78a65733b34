#!/usr/bin/env bash
# A save that the disk cannot hold: the "Error" box, the typed text kept in the editor, the
# stored note and the file intact; once there is room again, Ctrl+S stores it.
# The working directory is a 256 KiB tmpfs; where mounting is not permitted (or with
# MARLOWEN_E2E_NO_MOUNT=1) the program runs under a file-size limit instead.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_scenario

big_text_bytes=120000
head -c "$big_text_bytes" < <(yes 'the quick brown fox jumps over the lazy dog, again and again') >"$WORK/big.txt"

prepare_db "
INSERT INTO category (id, name, parent_id) VALUES (2, 'Notes', 1);
INSERT INTO note (id, name, content, parent_id) VALUES (1, 'journal', 'first line', 2);"

limit=()
if [ -z "${MARLOWEN_E2E_NO_MOUNT:-}" ] && use_small_disk 256k; then
  # Fill the disk, then give back a little: room for the journal, not for the new pages.
  dd if=/dev/zero of=filler bs=4k 2>/dev/null || true
  truncate -s -24K filler
  note "free on the tmpfs: $(df --output=avail -k . | tail -1 | tr -d ' ') KiB"
  make_room() { rm -f "$APP_DIR/filler"; }
  engine_message="database or disk is full"
else
  # A file-size limit a little above the file's size; SIGXFSZ ignored, so writes fail instead.
  blocks=$(( $(stat -c %s db.dat) / 1024 + 24 ))
  note "no tmpfs (mounting refused, or MARLOWEN_E2E_NO_MOUNT set): db.dat may grow to $blocks KiB (ulimit -f)"
  AUDIO_FILE=/dev/null # the capture would hit the limit too
  # shellcheck disable=SC2016 # expanded by the inner shell
  limit=(bash -c 'trap "" XFSZ; ulimit -f "$0"; exec "$@"' "$blocks")
  make_room() { :; }
  engine_message="disk I/O error" # the write fails with EFBIG, not ENOSPC
fi

start_app "${limit[@]}"
atspi_reachable
key Right Down Tab space
wait_until 5 "the note to open" editor_shown
focus_editor
key ctrl+End Return
set_clipboard "$WORK/big.txt"
key ctrl+v
expected_text="first line
$(cat "$WORK/big.txt")"
editor_length() {
  local text
  text=$(editor_text)
  echo "${#text}"
}
wait_atspi 10 "the pasted text is in the editor" "${#expected_text}" editor_length

key ctrl+s
dismiss Error "This note could not be saved: $engine_message"
check "the editor keeps the text after the failed save" "$expected_text" "$(editor_text)"
check "the stored note after the failed save" "first line" "$(sql "SELECT content FROM note WHERE id = 1")"
check "db.dat's integrity after the failed save" ok "$(sql "PRAGMA integrity_check")"
screenshot disk-full
app_running || fail "the program ended after the failed save"

if [ ${#limit[@]} -eq 0 ]; then
  make_room
  key ctrl+s
  wait_sql 10 "SELECT length(content) FROM note WHERE id = 1" "${#expected_text}"
  check "db.dat's integrity after the second save" ok "$(sql "PRAGMA integrity_check")"
  stop_app
else
  # The text was never stored: quitting asks first.
  key ctrl+q
  answer_question Discarde yes
  wait_exit 10
fi

#!/usr/bin/env bash
# Times whole processes from their start until their window is on screen: a bare frame, and
# the program over stores of 1,000, 10,000 and 50,000 directories (5 notes each, random trees
# whose parents are drawn among the earlier directories) and over chains of 5,000 and 300,000
# nested directories; the longest chain is then quit with Ctrl+Q, typed by xdotool, and its
# exit status read. Median of 5. Each target's verdict is computed from the figures.
# Needs DISPLAY. Usage: bench/process_startup.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: process_startup.sh BUILD_DIR}" && pwd)
for binary in "$build/bench/bare_frame" "$build/src/marlowen"; do
  [ -x "$binary" ] || { echo "missing $binary: build first" >&2; exit 1; }
done
if xdotool search --onlyvisible --name '^Marlowen$' >/dev/null 2>&1; then
  echo "a Marlowen window is open on $DISPLAY already: close it first" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_store() { # directories
  rm -f "$work/db.dat"
  sqlite3 "$work/db.dat" <<SQL
CREATE TABLE "category" ("id" INTEGER NOT NULL PRIMARY KEY, "name" VARCHAR(255) NOT NULL, "parent_id" INTEGER);
CREATE TABLE "note" ("id" INTEGER NOT NULL PRIMARY KEY, "name" VARCHAR(255) NOT NULL, "content" TEXT, "parent_id" INTEGER NOT NULL, FOREIGN KEY ("parent_id") REFERENCES "category" ("id") ON DELETE CASCADE);
CREATE INDEX "note_parent_id" ON "note" ("parent_id");
INSERT INTO category (id, name) VALUES (1, 'root');
WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < $1 + 1)
INSERT INTO category (id, name, parent_id)
  SELECT i, 'dir ' || hex(randomblob(4)) || ' é', 1 + abs(random()) % (i - 1) FROM n;
INSERT INTO note (name, content, parent_id)
  SELECT 'note ' || k.k, 'text', c.id FROM category c, (SELECT 1 AS k UNION SELECT 2 UNION SELECT 3 UNION SELECT 4 UNION SELECT 5) k;
SQL
}

make_chain() { # levels: each directory inside the one before
  rm -f "$work/db.dat"
  sqlite3 "$work/db.dat" <<SQL
CREATE TABLE "category" ("id" INTEGER NOT NULL PRIMARY KEY, "name" VARCHAR(255) NOT NULL, "parent_id" INTEGER);
CREATE TABLE "note" ("id" INTEGER NOT NULL PRIMARY KEY, "name" VARCHAR(255) NOT NULL, "content" TEXT, "parent_id" INTEGER NOT NULL, FOREIGN KEY ("parent_id") REFERENCES "category" ("id") ON DELETE CASCADE);
CREATE INDEX "note_parent_id" ON "note" ("parent_id");
INSERT INTO category (id, name) VALUES (1, 'root');
WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < $1 + 1)
INSERT INTO category (id, name, parent_id) SELECT i, 'level ' || (i - 1), i - 1 FROM n;
SQL
}

window_id() { xdotool search --onlyvisible --name '^Marlowen$' 2>/dev/null | head -1; }

time_window() { # command…: seconds from start until a visible "Marlowen" window
  local start end pid
  start=$(date +%s.%N)
  (cd "$work" && exec "$@") >/dev/null 2>&1 &
  pid=$!
  # xdotool's own --sync looks only twice a second: poll more often.
  local deadline=$((SECONDS + 60))
  until xdotool search --onlyvisible --name '^Marlowen$' >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "no window from $*" >&2; exit 1; }
    sleep 0.005
  done
  end=$(date +%s.%N)
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  echo "$end - $start" | bc -l
}

median5() {
  local runs=()
  for _ in 1 2 3 4 5; do runs+=("$("$@")"); done
  printf '%s\n' "${runs[@]}" | sort -g | sed -n 3p
}

# Starts the program, waits for its window, types Ctrl+Q into it and waits for the process
# to end. Prints: seconds to the window, seconds from Ctrl+Q to the end, exit status.
open_and_quit() {
  local start shown asked end pid wid status=0
  start=$(date +%s.%N)
  (cd "$work" && exec "$build/src/marlowen") >/dev/null 2>&1 &
  pid=$!
  local deadline=$((SECONDS + 120))
  until wid=$(window_id) && [ -n "$wid" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" || status=$?
      echo "- - $status"
      return
    fi
    [ "$SECONDS" -lt "$deadline" ] || { echo "no window" >&2; kill "$pid"; exit 1; }
    sleep 0.005
  done
  shown=$(date +%s.%N)
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  sleep 0.3 # the toolkit takes the focus change in before the keystroke
  asked=$(date +%s.%N)
  xdotool key ctrl+q
  deadline=$((SECONDS + 120))
  while kill -0 "$pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || { kill -9 "$pid"; break; }
    sleep 0.005
  done
  wait "$pid" || status=$?
  end=$(date +%s.%N)
  printf '%.3f %.3f %s\n' "$(echo "$shown - $start" | bc -l)" "$(echo "$end - $asked" | bc -l)" "$status"
}

ratio() { echo "$1 / $2" | bc -l; }
verdict() { # condition as bc evaluates it
  if [ "$(echo "$1" | bc -l)" = 1 ]; then echo met; else echo "NOT met"; fi
}

bare=$(median5 time_window "$build/bench/bare_frame")
printf '| case | median of 5 | / bare frame |\n|---|---:|---:|\n'
printf '| bare frame | %.3f s | 1.00 |\n' "$bare"
declare -A took
for n in 1000 10000 50000; do
  make_store "$n"
  took[$n]=$(median5 time_window "$build/src/marlowen")
  printf '| marlowen, %s directories | %.3f s | %.2f |\n' "$n" "${took[$n]}" "$(ratio "${took[$n]}" "$bare")"
done
make_chain 5000
chain=$(median5 time_window "$build/src/marlowen")
printf '| marlowen, a chain of 5000 nested directories | %.3f s | %.2f |\n' "$chain" "$(ratio "$chain" "$bare")"

echo
echo "Targets (each verdict computed from the figures above):"
r10k=$(ratio "${took[10000]}" "$bare")
printf -- '- start-up at 10,000 directories within 2x a bare frame: %.2fx -> %s\n' "$r10k" "$(verdict "$r10k <= 2")"
# What the program adds to a bare frame's start, at 1,000 and at 50,000 directories. Where the
# smaller part is within the spread of the runs (about 0.03 s here), a ratio of the two says
# nothing, and the verdict says so.
added_small=$(echo "${took[1000]} - $bare" | bc -l)
added_large=$(echo "${took[50000]} - $bare" | bc -l)
n_log_n=$(echo "50000 * l(50000) / (1000 * l(1000))" | bc -l)
if [ "$(echo "$added_small <= 0.03 || $added_large <= 0.03" | bc -l)" = 1 ]; then
  printf -- '- growth 1,000 -> 50,000 of the time added to a bare frame: %.3f s -> %.3f s, within the spread of the runs -> not measurable\n' \
    "$added_small" "$added_large"
else
  growth=$(ratio "$added_large" "$added_small")
  printf -- '- growth 1,000 -> 50,000 of the time added to a bare frame: %.3f s -> %.3f s = %.1fx, target <= n log n = %.1fx -> %s\n' \
    "$added_small" "$added_large" "$growth" "$n_log_n" "$(verdict "$growth <= $n_log_n")"
fi
growth=$(ratio "${took[50000]}" "${took[1000]}")
printf -- '- growth 1,000 -> 50,000 of the whole start: %.1fx, target <= %.1fx -> %s\n' "$growth" "$n_log_n" "$(verdict "$growth <= $n_log_n")"

echo
echo "A chain of 300,000 nested directories, opened and quit with Ctrl+Q (one run):"
make_chain 300000
read -r shown quit status < <(open_and_quit)
if [ "$shown" = - ]; then
  echo "- no window: the process ended with status $status -> NOT met"
else
  printf -- '- window on screen after %.3f s; Ctrl+Q to the end of the process %.3f s; exit status %s -> %s\n' \
    "$shown" "$quit" "$status" "$([ "$status" = 0 ] && echo met || echo 'NOT met')"
fi

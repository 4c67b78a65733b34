#!/usr/bin/env bash
# Times whole processes from their start until their window is on screen: a bare frame, and
# the program over stores of 1,000, 10,000 and 50,000 directories (5 notes each, random trees
# whose parents are drawn among the earlier directories). Median of 5. Needs DISPLAY.
# Usage: bench/process_startup.sh BUILD_DIR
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

bare=$(median5 time_window "$build/bench/bare_frame")
printf '| case | median of 5 | / bare frame |\n|---|---:|---:|\n'
printf '| bare frame | %.3f s | 1.00 |\n' "$bare"
for n in 1000 10000 50000; do
  make_store "$n"
  t=$(median5 time_window "$build/src/marlowen")
  printf '| marlowen, %s directories | %.3f s | %.2f |\n' "$n" "$t" "$(echo "$t / $bare" | bc -l)"
done

#!/usr/bin/env bash
# Times the alarm history export of 100,000 rows (or the count given) from a
# throwaway PostgreSQL server on loopback (scripts/test-db.sh), and, for
# comparison, psql's own \copy of the same rows to a file. Prints the median
# of several runs and the peak memory of each.
#
#   bash scripts/bench-export.sh [rows] [runs]      (default 100000, 3)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
rows=${1:-100000}
runs=${2:-3}
build=$here/build/bench-export

bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_BENCH=ON \
  -DZEL_TESTS=OFF >/dev/null
cmake --build "$build" --target alarm_export -j2 | tail -n 1

work=$(mktemp -d /tmp/zel-bench-export-XXXXXX)
trap 'bash "$here/scripts/test-db.sh" stop "$work/db"; rm -rf "$work"' EXIT
bash "$here/scripts/test-db.sh" start "$work/db"
odbc=$(sed -n 's/^ZEL_TEST_ODBC=//p' "$work/db/server.env")
port=$(sed -n 's/^ZEL_TEST_DB_PORT=//p' "$work/db/server.env")
[ -n "$odbc" ] || { cat "$work/db/server.env"; exit 1; }
psql_() { PGPASSWORD=k7mu3rwe psql -q -h 127.0.0.1 -p "$port" -U sa -d velmora "$@"; }

fill() {
  psql_ -c "drop table if exists AlarmHistory" -c "create table AlarmHistory (SysId integer
    primary key, Date1 timestamp, Date2 timestamp, DateQuit timestamp, DateBreak timestamp,
    Alarmnumber integer, Alarmtext varchar(255), Param1 varchar(64), Param2 varchar(64),
    Param3 varchar(64), Param4 varchar(64), Typ integer, Source varchar(64),
    SenderName varchar(64), Status varchar(16), MELVOX_Flag integer)" \
    -c "insert into AlarmHistory select i, timestamp '2004-05-06 07:08:09' + i * interval '1 s',
    case when i % 3 = 0 then null else timestamp '2004-05-06 08:00:00' + i * interval '1 s' end,
    null, null, 1000 + i % 500, 'Alarm text number ' || i || ' of the old runtime',
    'P' || i, null, 'x', null, case when i % 10 = 0 then 8 else 1 end, 'PLC', 'HMI',
    case when i % 2 = 0 then 'NEW' else 'BREAK' end, 0 from generate_series(1, $rows) i"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

: > "$work/ours"
: > "$work/copy"
for r in $(seq "$runs"); do
  fill
  rm -rf "$work/world"; mkdir -p "$work/world"
  /usr/bin/time -f "%e %M" -o "$work/time" "$build/bench/alarm_export" "$work/world" "$odbc" \
    > "$work/out"
  cat "$work/out"
  cat "$work/time" >> "$work/ours"
  fill
  /usr/bin/time -f "%e %M" -o "$work/time" bash -c "PGPASSWORD=k7mu3rwe psql -q -h 127.0.0.1 \
    -p $port -U sa -d velmora -c \"\\copy (select * from AlarmHistory where Typ <> 8 order by
    SysId) to '$work/copy.txt'\"" 
  cat "$work/time" >> "$work/copy"
done
echo "rows in the table: $rows (every tenth of Typ 8), runs: $runs"
echo "export (zelname):  $(cut -d' ' -f1 "$work/ours" | median) s, peak $(cut -d' ' -f2 "$work/ours" | median) KiB"
echo "psql \\copy:        $(cut -d' ' -f1 "$work/copy" | median) s, peak $(cut -d' ' -f2 "$work/copy" | median) KiB (psql only)"

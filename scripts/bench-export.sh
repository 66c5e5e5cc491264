#!/usr/bin/env bash
# Times the alarm history export from a throwaway PostgreSQL server on
# loopback (scripts/test-db.sh) side by side with psql's own \copy of the
# same rows to a file, for each table size given (default 100,000 and
# 1,000,000 rows). Each size runs several times (default 3), the export and
# \copy one after the other on a freshly filled table; the median of the
# seconds and of the peak memory (maximum resident set) of each is printed,
# then the export's ratios: its time against \copy's at each size, and its
# peak at the largest size against its peak at the smallest.
#
#   bash scripts/bench-export.sh [runs] [rows...]     (default 3 100000 1000000)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 1000000)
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
    case when i % 2 = 0 then 'NEW' else 'BREAK' end, 0 from generate_series(1, $1) i" \
    -c "vacuum analyze AlarmHistory"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for rows in "${sizes[@]}"; do
  : > "$work/ours-$rows"
  : > "$work/copy-$rows"
  for r in $(seq "$runs"); do
    fill "$rows"
    /usr/bin/time -f "%e %M" -o "$work/time" bash -c "PGPASSWORD=k7mu3rwe psql -q -h 127.0.0.1 \
      -p $port -U sa -d velmora -c \"\\copy (select * from AlarmHistory where Typ <> 8 order by
      SysId) to '$work/copy.txt'\""
    cat "$work/time" >> "$work/copy-$rows"
    rm -rf "$work/world"; mkdir -p "$work/world"
    /usr/bin/time -f "%e %M" -o "$work/time" "$build/bench/alarm_export" "$work/world" "$odbc" \
      > "$work/out"
    echo "$rows rows, run $r: $(cat "$work/out")"
    grep -q "errors: none" "$work/out" || { echo "the export reported errors" >&2; exit 1; }
    left=$(psql_ -At -c "select count(*) from AlarmHistory")
    [ "$left" = 0 ] || { echo "the export left $left rows in the table" >&2; exit 1; }
    cat "$work/time" >> "$work/ours-$rows"
  done
done

echo
echo "runs: $runs each; every tenth row of Typ 8 (not exported)"
printf '%10s  %22s  %22s  %s\n' rows "export s / peak KiB" "\\copy s / peak KiB" "time ratio"
for rows in "${sizes[@]}"; do
  es=$(cut -d' ' -f1 "$work/ours-$rows" | median); em=$(cut -d' ' -f2 "$work/ours-$rows" | median)
  cs=$(cut -d' ' -f1 "$work/copy-$rows" | median); cm=$(cut -d' ' -f2 "$work/copy-$rows" | median)
  printf '%10s  %12s / %7s  %12s / %7s  %.2fx\n' "$rows" "$es" "$em" "$cs" "$cm" \
    "$(awk "BEGIN {print $es / $cs}")"
done
first=${sizes[0]}; last=${sizes[${#sizes[@]}-1]}
pf=$(cut -d' ' -f2 "$work/ours-$first" | median); pl=$(cut -d' ' -f2 "$work/ours-$last" | median)
printf 'export peak memory at %s rows against %s rows: %.2fx\n' "$last" "$first" \
  "$(awk "BEGIN {print $pl / $pf}")"

#!/usr/bin/env bash
# A throwaway PostgreSQL server on loopback for the database tests.
#
#   test-db.sh start <dir>   makes a cluster, starts it and writes <dir>/server.env
#   test-db.sh stop <dir>    stops it and removes the cluster
#
# server.env holds ZEL_TEST_ODBC (an ODBC connection string without user and
# password), or ZEL_TEST_DB_SKIP with the reason the server could not start.
# The server runs as the current user, or as the user "postgres" when this
# runs as root (initdb refuses root). Its user "sa" has the password given in
# ZEL_TEST_DB_PASSWORD (default k7mu3rwe, the set-up's default).
set -uo pipefail

cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop <dir>" >&2; exit 2; }
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
env_file="$dir/server.env"
password=${ZEL_TEST_DB_PASSWORD:-k7mu3rwe}

bindir=""
for d in /usr/lib/postgresql/*/bin; do [ -x "$d/pg_ctl" ] && bindir=$d; done

as_server() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

skip() {
  printf 'ZEL_TEST_DB_SKIP=%s\n' "$1" > "$env_file"
  echo "test-db: $1" >&2
  exit 0
}

cluster_of() { [ -f "$dir/cluster" ] && cat "$dir/cluster"; }

stop() {
  local c
  c=$(cluster_of) || return 0
  [ -n "$c" ] && [ -d "$c" ] || return 0
  as_server "$bindir/pg_ctl" -D "$c/data" -m immediate -w stop >/dev/null 2>&1
  rm -rf "$c"
  rm -f "$dir/cluster"
}

case "$cmd" in
  stop)
    [ -n "$bindir" ] && stop
    rm -f "$env_file"
    exit 0
    ;;
  start) ;;
  *) echo "usage: $0 start|stop <dir>" >&2; exit 2 ;;
esac

[ -n "$bindir" ] || skip "no PostgreSQL server installed (scripts/install-deps.sh installs it)"
odbcinst -q -d 2>/dev/null | grep -qx '\[PostgreSQL ANSI\]' ||
  skip "no ODBC driver \"PostgreSQL ANSI\" (package odbc-postgresql)"
stop
if [ "$(id -u)" = 0 ] && ! id postgres >/dev/null 2>&1; then
  skip "running as root and there is no user postgres to run the server"
fi

# The cluster lives in /tmp: the server's user must reach it, and a socket
# path must stay short.
cluster=$(mktemp -d /tmp/zel-pg.XXXXXX) || skip "cannot make a folder in /tmp"
echo "$cluster" > "$dir/cluster"
[ "$(id -u)" = 0 ] && chown postgres: "$cluster"
chmod 700 "$cluster"

pwfile="$cluster/pw"
as_server sh -c "umask 077; printf '%s\n' '$password' > '$pwfile'"
if ! as_server "$bindir/initdb" -D "$cluster/data" -U sa --pwfile="$pwfile" -A scram-sha-256 \
       -E UTF8 --locale=C.UTF-8 >"$cluster/initdb.log" 2>&1; then
  skip "initdb failed: $(tail -1 "$cluster/initdb.log")"
fi
rm -f "$pwfile"

started=0
for try in 1 2 3 4 5; do
  port=$(( 20000 + (RANDOM % 20000) ))
  if as_server "$bindir/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 30 \
       -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$cluster -c fsync=off" \
       start >/dev/null 2>&1; then
    started=1
    break
  fi
done
[ "$started" = 1 ] || skip "the server did not start: $(tail -1 "$cluster/server.log" 2>/dev/null)"

if ! PGPASSWORD=$password "$bindir/psql" -q -h 127.0.0.1 -p "$port" -U sa -d postgres \
       -c "create database velmora" >"$cluster/psql.log" 2>&1; then
  reason="cannot create the database: $(tail -1 "$cluster/psql.log")"
  stop
  skip "$reason"
fi

{
  # No driver log in the temporary folder (Debian's driver configuration
  # asks for one), and rows fetched in blocks through a cursor instead of
  # the whole result held by the driver.
  printf 'ZEL_TEST_ODBC=%s\n' "DRIVER={PostgreSQL ANSI};SERVER=127.0.0.1;PORT=$port;DATABASE=velmora;CommLog=0;Debug=0;UseDeclareFetch=1;Fetch=1000"
  printf 'ZEL_TEST_DB_PORT=%s\n' "$port"
} > "$env_file"
echo "test-db: PostgreSQL on 127.0.0.1:$port"

#!/usr/bin/env bash
# The include layers of the product: a folder includes its own headers and
# those of the layers below it, never one beside it or above it. Prints each
# include that breaks the order as "file:line: #include ..." and exits 1;
# exits 0 when there is none. Tests, fuzzers, benchmarks and tools are not
# product folders and are not checked.
#
#   scripts/check-includes.sh
set -uo pipefail
cd "$(dirname "$0")/.."

# Folder and layer, bottom to top. A folder missing here is no product
# folder: including from one is an offence too.
layers='
platform        0
startup         1
copyjobs        2
iniassembly     2
process         2
database        2
registry        2
network         2
panel           3
project         3
systemtransfer  3
main            4
app             5
'

folders=$(awk 'NF == 2 { print $1 }' <<<"$layers")
# shellcheck disable=SC2086
find $folders -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' \) | sort |
  xargs awk -v layers="$layers" '
    BEGIN {
      n = split(layers, rows, "\n")
      for (i = 1; i <= n; i++)
        if (split(rows[i], f, " ") == 2) rank[f[1]] = f[2]
    }
    FNR == 1 { split(FILENAME, p, "/"); own = p[1] }
    /^[ \t]*#[ \t]*include[ \t]*"[^"]*\/[^"]*"/ {
      match($0, /"[^"]*"/)
      path = substr($0, RSTART + 1, RLENGTH - 2)
      split(path, q, "/")
      if (q[1] == own) next
      if (!(q[1] in rank) || rank[q[1]] + 0 >= rank[own] + 0) {
        printf "%s:%d: #include \"%s\"\n", FILENAME, FNR, path
        bad++
      }
    }
    END {
      if (bad) {
        printf "%d include(s) break the layer order (the table in scripts/check-includes.sh)\n", bad > "/dev/stderr"
        exit 1
      }
    }'

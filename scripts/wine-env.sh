# Which Wine loader this machine can run, in one place. Sourced by every
# script that starts Wine; scripts/wine.sh offers the same to programs.
#
# Debian's `wine` wrapper always starts the 32-bit loader when wine32 is
# installed, and some kernels refuse 32-bit programs ("Exec format error"):
# there even a 64-bit program cannot start through the wrapper. So nothing
# here uses the wrapper; each prefix gets the loader of its architecture.
#
#   ZEL_WINE_FORCE64=1       take the 64-bit path even where 32-bit runs
#   ZEL_WINE_LOADER32/64     other loaders (default /usr/lib/wine/wine[64])
#
# zel_wine_arch              prints the architecture the Wine tests use here:
#                            win32 where the 32-bit loader runs, else win64
# zel_wine_why               one line: why the 32-bit path is not taken
# zel_wine_can_run <arch>    true when prefixes of <arch> can run here
# zel_wine_build             i686 or x86_64: the Windows build tested here
# zel_pe_arch <exe>          win32 or win64, from the PE header
# zel_prefix_arch <prefix>   win32 or win64, from the prefix's registry
# zel_wine [args...]         the loader for $WINEPREFIX (or $WINEARCH)
# zel_wineserver [args...]   the wineserver for the same

: "${ZEL_WINE_LOADER32:=/usr/lib/wine/wine}"
: "${ZEL_WINE_LOADER64:=/usr/lib/wine/wine64}"
# Debian's wineserver wrapper starts the server with -p0: it ends the moment
# its last program does, and a program started right then (the next test)
# can lose its connection ("recvmsg: Connection reset by peer"). The server
# itself lingers for a few seconds instead. The 64-bit server serves both
# kinds of prefix.
if [ -z "${WINESERVER:-}" ] && [ -x /usr/lib/wine/wineserver64 ]; then
  export WINESERVER=/usr/lib/wine/wineserver64
fi

zel_wine_probe() {  # sets ZEL_WINE32_OK (1/0) and ZEL_WINE32_WHY, once
  [ -n "${ZEL_WINE32_OK:-}" ] && return 0
  ZEL_WINE32_WHY=""
  if [ "${ZEL_WINE_FORCE64:-0}" = 1 ]; then
    ZEL_WINE32_OK=0
    ZEL_WINE32_WHY="the 64-bit path is forced (ZEL_WINE_FORCE64=1)"
  elif [ ! -x "$ZEL_WINE_LOADER32" ]; then
    ZEL_WINE32_OK=0
    ZEL_WINE32_WHY="no 32-bit Wine loader ($ZEL_WINE_LOADER32)"
  else
    local out
    if out=$("$ZEL_WINE_LOADER32" --version 2>&1) && [[ "$out" == wine-* ]]; then
      ZEL_WINE32_OK=1
    else
      ZEL_WINE32_OK=0
      # The shell's message ends with the kernel's reason.
      out=$(printf '%s' "$out" | head -n 1)
      ZEL_WINE32_WHY="this machine cannot run 32-bit programs ($ZEL_WINE_LOADER32: ${out##*: })"
    fi
  fi
  export ZEL_WINE32_OK ZEL_WINE32_WHY
}

zel_wine_arch() {
  zel_wine_probe
  if [ "$ZEL_WINE32_OK" = 1 ]; then echo win32; else echo win64; fi
}

zel_wine_why() { zel_wine_probe; printf '%s\n' "$ZEL_WINE32_WHY"; }

zel_wine_can_run() {
  case "$1" in
    win32) zel_wine_probe; [ "$ZEL_WINE32_OK" = 1 ] ;;
    win64) [ -x "$ZEL_WINE_LOADER64" ] ;;
    *) return 1 ;;
  esac
}

zel_wine_build() {
  if [ "$(zel_wine_arch)" = win32 ]; then echo i686; else echo x86_64; fi
}

zel_pe_arch() {
  local offset machine
  offset=$(od -An -t u4 -j 60 -N 4 "$1" 2>/dev/null | tr -d ' ')
  [ -n "$offset" ] || { echo "zel_pe_arch: cannot read $1" >&2; return 1; }
  machine=$(od -An -t x2 -j $((offset + 4)) -N 2 "$1" | tr -d ' ')
  case "$machine" in
    014c) echo win32 ;;
    8664) echo win64 ;;
    *) echo "zel_pe_arch: $1 is not an i386 or x86-64 program" >&2; return 1 ;;
  esac
}

zel_prefix_arch() {
  local arch
  arch=$(sed -n 's/^#arch=//p' "$1/system.reg" 2>/dev/null | head -n 1 | tr -d '\r')
  case "$arch" in
    win32|win64) echo "$arch" ;;
    *) cat "$1/.zelname-arch" 2>/dev/null || echo "${WINEARCH:-$(zel_wine_arch)}" ;;
  esac
}

zel_wine_loader() {  # zel_wine_loader <arch>
  if [ "$1" = win64 ]; then echo "$ZEL_WINE_LOADER64"; else echo "$ZEL_WINE_LOADER32"; fi
}

zel_wine() {
  local arch loader
  if [ -n "${WINEPREFIX:-}" ] && [ -f "$WINEPREFIX/system.reg" ]; then
    arch=$(zel_prefix_arch "$WINEPREFIX")
  else
    arch=${WINEARCH:-$(zel_wine_arch)}
  fi
  loader=$(zel_wine_loader "$arch")
  WINELOADER=$loader WINEARCH=$arch "$loader" "$@"
}

zel_wineserver() {
  "${WINESERVER:-wineserver}" "$@"
}

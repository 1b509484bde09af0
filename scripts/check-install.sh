#!/usr/bin/env bash
# Checks the installation: `cmake --install` into a temporary prefix puts the
# programs, the library, the schema, the desktop entry, the icon and the
# service unit in their folders; the installed client, started on a fresh
# installation folder, reaches its login window; and the Debian package
# lists the same files.
# Usage: check-install.sh <build dir>
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
# The local database server's account must be able to enter the
# installation folder below.
chmod 0755 "$work"
client_pid=
cleanup() {
  [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null || true
  # The client started a database server for its fresh installation; a
  # fast shutdown ends it.
  local pidfile
  for pidfile in "$work"/home/pgsql/*/postmaster.pid; do
    [ -f "$pidfile" ] && kill -INT "$(head -1 "$pidfile")" 2>/dev/null || true
  done
  sleep 1
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/Varnel bin/receiver lib/libTallyport.so include/varnel/Tallyport.h \
         share/varnel/schema/0100_metadata.sql share/applications/varnel.desktop \
         share/icons/hicolor/scalable/apps/varnel.svg lib/systemd/system/varnel-receiver.service \
         share/doc/varnel/README.md; do
  [ -e "$prefix/$f" ] || fail "missing after install: $f"
done
grep -q "^ExecStart=$prefix/bin/receiver --headless$" "$prefix/lib/systemd/system/varnel-receiver.service" \
  || fail "the unit does not start the installed receiver"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/varnel.desktop"
fi

# The installed client on a fresh installation folder, on a virtual screen:
# it creates its local database and shows "系统登录".
export VARNEL_HOME=$work/home
# Its database server on a port no other server of this machine uses.
port=
for _ in $(seq 100); do
  p=$((20000 + RANDOM % 40000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then port=$p; break; fi
done
[ -n "$port" ] || fail "no free port"
mkdir -m 0700 "$VARNEL_HOME"
printf '[ValidDataBase]\nPORT=%s\n' "$port" >"$VARNEL_HOME/statistics.ini"
export XDG_CONFIG_HOME=$work/config
# A display of its own: another one may hold the number chosen, and a loaded
# machine may take a while to bring the server up.
xvfb_pid=
trap 'kill $xvfb_pid 2>/dev/null || true; cleanup' EXIT
up=
for _ in $(seq 5); do
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 300); do
    if DISPLAY=$display xwininfo -root >/dev/null 2>&1; then up=1; break; fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$up" ] && break
  kill "$xvfb_pid" 2>/dev/null || true
done
[ -n "$up" ] || fail "no virtual display came up"
export DISPLAY=$display
unset QT_QPA_PLATFORM
"$prefix/bin/Varnel" >"$work/client.log" 2>&1 &
client_pid=$!
titles() {
  { xwininfo -root -tree 2>/dev/null || true; } | { grep -oE '^ +0x[0-9a-f]+' || true; } | while read -r id; do
    xprop -id "$id" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
  done
}
seen=
for _ in $(seq 240); do
  seen=$(titles | sort -u | tr '\n' '|' || true)
  case "$seen" in *系统登录*) break ;; esac
  kill -0 "$client_pid" 2>/dev/null || { cat "$work/client.log" >&2; fail "the installed client ended before its login window"; }
  sleep 0.5
done
case "$seen" in
  *系统登录*) echo "check-install: the installed client shows its login window" ;;
  *) cat "$work/client.log" >&2; fail "no login window within 120 s (windows: $seen)" ;;
esac

# The Debian package.
(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/varnel_*.deb)
contents=$(dpkg-deb --contents "$deb")
for f in ./usr/bin/Varnel ./usr/bin/receiver ./usr/lib/libTallyport.so \
         ./usr/lib/systemd/system/varnel-receiver.service ./usr/share/applications/varnel.desktop; do
  grep -qF " $f" <<<"$contents" || fail "the package lacks $f"
done
depends=$(dpkg-deb --field "$deb" Depends)
for d in postgresql-15 libqt6sql6-psql libqt6core6; do
  grep -q "$d" <<<"$depends" || fail "the package does not depend on $d ($depends)"
done
echo "check-install: $(basename "$deb") lists the programs, the library, the unit and the desktop entry"

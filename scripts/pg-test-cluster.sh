#!/usr/bin/env bash
# Starts or stops the throwaway PostgreSQL cluster of the tests.
#   pg-test-cluster.sh start <state-dir> <make-template-program>
#   pg-test-cluster.sh stop  <state-dir>
# The cluster lives in a private temporary folder (mode 0700) that is also its
# socket folder, and listens on a free loopback port as well; when run as root
# the server runs as "postgres". Only the socket in that folder trusts its
# callers, so no other local account can reach the server as a superuser; on
# the loopback port every role needs a password (SCRAM), and the superuser
# has none. The tests connect through the socket.
# Two template databases: varnel_template straight from the schema files,
# and varnel_template_net, a network installation with its users' own login
# roles, which the tests copy when they run as a network clerk.
# <state-dir>/env records where it is, for the tests and for stop.
set -euo pipefail

cmd=${1:?start or stop}
state=${2:?state folder}
mkdir -p "$state"
envfile="$state/env"

bindir=${VARNEL_PG_BINDIR:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)}
[ -x "$bindir/pg_ctl" ] || { echo "pg-test-cluster: PostgreSQL server programs not found (run scripts/setup.sh)" >&2; exit 1; }

runas=()
if [ "$(id -u)" -eq 0 ]; then runas=(runuser -u postgres --); fi

stop_cluster() {
  [ -f "$envfile" ] || return 0
  # shellcheck disable=SC1090
  . "$envfile"
  if [ -n "${VARNEL_TEST_PGDIR:-}" ] && [ -d "$VARNEL_TEST_PGDIR" ]; then
    "${runas[@]}" "$bindir/pg_ctl" -D "$VARNEL_TEST_PGDIR/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$VARNEL_TEST_PGDIR"
  fi
  rm -f "$envfile"
}

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

case "$cmd" in
stop)
  stop_cluster
  ;;
start)
  maketemplate=${3:?template program}
  stop_cluster
  dir=$(mktemp -d /tmp/varnel-pgtest.XXXXXX)
  chmod 700 "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
  if ! "${runas[@]}" "$bindir/initdb" -D "$dir/data" -U varnel --auth-local=trust --auth-host=scram-sha-256 -E UTF8 \
        --locale=C.UTF-8 --lc-collate=C >"$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log" >&2; rm -rf "$dir"; exit 1
  fi
  started=""
  for _ in 1 2 3 4 5 6 7 8; do
    port=$(( 20000 + RANDOM % 30000 ))
    port_free "$port" || continue
    if "${runas[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
         -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
         start >/dev/null 2>&1; then
      started=yes; break
    fi
  done
  if [ -z "$started" ]; then
    echo "pg-test-cluster: the server did not start" >&2
    cat "$dir/server.log" >&2 || true
    rm -rf "$dir"; exit 1
  fi
  cat >"$envfile" <<EOT
VARNEL_TEST_PGDIR=$dir
VARNEL_TEST_PGHOST=$dir
VARNEL_TEST_PGPORT=$port
VARNEL_TEST_PGUSER=varnel
VARNEL_TEST_TEMPLATE=varnel_template
VARNEL_TEST_NET_TEMPLATE=varnel_template_net
VARNEL_TEST_NET_OWNER=varnel_net
EOT
  # The second template is a network installation made by the server set-up
  # (owner role varnel_net, its groups and the system user's login role),
  # for the tests that run as a network clerk (VARNEL_TEST_AS_CLERK=1). The
  # roles are the cluster's: every copy of it shares them. Both are made
  # at once.
  "$maketemplate" "$dir" "$port" varnel varnel_template_net --network varnel_net >"$dir/template_net.log" 2>&1 &
  netpid=$!
  if ! "$maketemplate" "$dir" "$port" varnel varnel_template; then
    echo "pg-test-cluster: the template database could not be made from db/" >&2
    wait "$netpid" || true
    stop_cluster; exit 1
  fi
  if ! wait "$netpid"; then
    echo "pg-test-cluster: the network template database could not be made:" >&2
    cat "$dir/template_net.log" >&2
    stop_cluster; exit 1
  fi
  cat "$dir/template_net.log"
  echo "pg-test-cluster: PostgreSQL on socket $dir port $port (and 127.0.0.1:$port with passwords)"
  ;;
*)
  echo "usage: $0 start|stop <state-dir> [template-program]" >&2; exit 2 ;;
esac

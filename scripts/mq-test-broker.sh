#!/usr/bin/env bash
# Starts or stops the throwaway RabbitMQ broker of the tests.
#   mq-test-broker.sh start <state-dir>
#   mq-test-broker.sh stop  <state-dir>
# The broker listens on loopback only, on free ports (AMQP, HTTP management,
# Erlang distribution and its own port mapper), with its own node name, home,
# cookie, database and log folders in a private temporary folder, and with an
# account of its own with a random password. When run as root it runs as the
# unprivileged "rabbitmq" account (VARNEL_MQ_SERVICE_USER names another).
# It also listens with TLS, for AMQP and for management, with a server
# certificate for the name "localhost" (only) that a test CA made here by
# openssl signed; a second CA that signed nothing of the broker's, client
# certificates of the test CA, and server certificates of the wrong CA or
# for the wrong name, are left beside it for the tests. The broker accepts a
# login by client certificate (EXTERNAL, the certificate's common name) over
# TLS; the account "varnel_forward" has no password and may only put
# messages on queue R_File, as a forwarding account should.
# <state-dir>/env records where it is, for the tests and for stop.
set -euo pipefail

cmd=${1:?start or stop}
state=${2:?state folder}
mkdir -p "$state"
envfile="$state/env"

sbin=${VARNEL_RABBITMQ_BINDIR:-/usr/lib/rabbitmq/bin}
runas=()
if [ "$(id -u)" -eq 0 ]; then runas=(runuser -u "${VARNEL_MQ_SERVICE_USER:-rabbitmq}" --); fi

# The environment every broker command of one broker shares.
broker_env() {
  local dir=$1
  # shellcheck disable=SC1091
  . "$dir/ports"
  # shellcheck disable=SC2154 # node, amqp, dist, epmd come from the ports file
  echo HOME="$dir/home" \
    RABBITMQ_CONF_ENV_FILE="$dir/rabbitmq-env.conf" \
    RABBITMQ_CONFIG_FILE="$dir/rabbitmq" \
    RABBITMQ_ADVANCED_CONFIG_FILE="$dir/advanced.config" \
    RABBITMQ_ENABLED_PLUGINS_FILE="$dir/enabled_plugins" \
    RABBITMQ_MNESIA_BASE="$dir/mnesia" \
    RABBITMQ_LOG_BASE="$dir/log" \
    RABBITMQ_PID_FILE="$dir/broker.pid" \
    RABBITMQ_NODENAME="$node" \
    RABBITMQ_NODE_IP_ADDRESS=127.0.0.1 \
    RABBITMQ_NODE_PORT="$amqp" \
    RABBITMQ_DIST_PORT="$dist" \
    ERL_EPMD_PORT="$epmd" \
    ERL_EPMD_ADDRESS=127.0.0.1
}

stop_broker() {
  [ -f "$envfile" ] || return 0
  # shellcheck disable=SC1090
  . "$envfile"
  local dir=${VARNEL_TEST_MQDIR:-}
  if [ -n "$dir" ] && [ -d "$dir" ]; then
    # shellcheck disable=SC2046
    "${runas[@]}" env $(broker_env "$dir") "$sbin/rabbitmqctl" shutdown >/dev/null 2>&1 || true
    # A node that did not shut down: end it, if that process is still ours.
    if [ -f "$dir/broker.pid" ]; then
      pid=$(cat "$dir/broker.pid")
      if [ -n "$pid" ] && tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF "$dir"; then
        kill -KILL "$pid" 2>/dev/null || true
      fi
    fi
    # shellcheck disable=SC2046
    "${runas[@]}" env $(broker_env "$dir") epmd -kill >/dev/null 2>&1 || true
    rm -rf "$dir"
  fi
  rm -f "$envfile"
}

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
free_port() {
  local p
  for _ in $(seq 1 50); do
    p=$(( 20000 + RANDOM % 30000 ))
    if port_free "$p"; then echo "$p"; return 0; fi
  done
  return 1
}

case "$cmd" in
stop)
  stop_broker
  ;;
start)
  stop_broker
  if [ ! -x "$sbin/rabbitmq-server" ]; then
    # Outside CI the broker tests then skip themselves; under CI they must run.
    echo "mq-test-broker: RabbitMQ not found (run scripts/setup.sh)" >&2
    [ "${CI:-}" = true ] && exit 1
    exit 0
  fi
  dir=$(mktemp -d /tmp/varnel-mqtest.XXXXXX)
  chmod 755 "$dir"
  mkdir -p "$dir/home" "$dir/mnesia" "$dir/log"
  password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  cookie=$(head -c 24 /dev/urandom | base64 | tr -d '/+=' | tr '[:lower:]' '[:upper:]')
  umask 077
  printf '%s' "$cookie" >"$dir/home/.erlang.cookie"
  : >"$dir/rabbitmq-env.conf"
  echo '[rabbitmq_management,rabbitmq_shovel,rabbitmq_shovel_management,rabbitmq_auth_mechanism_ssl].' \
    >"$dir/enabled_plugins"
  echo '[].' >"$dir/advanced.config"
  # The test CA, the server's certificate (name "localhost" only, no
  # address), a client certificate, and a CA that signed none of them.
  tls="$dir/tls"
  mkdir -p "$tls"
  (
    cd "$tls"
    ossl() { openssl "$@" >/dev/null 2>&1; }
    for ca in ca otherca; do
      ossl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Varnel test $ca" -keyout "$ca.key" -out "$ca.pem"
    done
    # server: the broker's; otherserver: the same name from the other CA;
    # elsewhere: the test CA's for another name (the last two for servers
    # the tests run themselves).
    for cert in server:ca:localhost otherserver:otherca:localhost elsewhere:ca:elsewhere.invalid; do
      IFS=: read -r name ca cn <<<"$cert"
      ossl req -newkey rsa:2048 -nodes -subj "/CN=$cn" -keyout "$name.key" -out "$name.csr"
      printf 'subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\n' "$cn" >"$name.ext"
      ossl x509 -req -in "$name.csr" -CA "$ca.pem" -CAkey "$ca.key" -CAcreateserial -days 2 -extfile "$name.ext" \
        -out "$name.pem"
    done
    printf 'extendedKeyUsage=clientAuth\n' >client.ext
    # client: the test account's; forward: the forwarding account's.
    for who in client:varnel_test forward:varnel_forward; do
      ossl req -newkey rsa:2048 -nodes -subj "/CN=${who#*:}" -keyout "${who%%:*}.key" -out "${who%%:*}.csr"
      ossl x509 -req -in "${who%%:*}.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile client.ext \
        -out "${who%%:*}.pem"
    done
    rm -f ./*.csr ./*.ext ./*.srl ca.key otherca.key
  )
  umask 022
  chmod 644 "$tls"/*.pem
  amqp=$(free_port); http=$(free_port); dist=$(free_port); epmd=$(free_port)
  amqps=$(free_port); https=$(free_port)
  cat >"$dir/ports" <<EOT
node=varnel-test-$$-$RANDOM@localhost
amqp=$amqp
http=$http
dist=$dist
epmd=$epmd
EOT
  cat >"$dir/rabbitmq.conf" <<EOT
listeners.tcp.default = 127.0.0.1:$amqp
management.tcp.ip = 127.0.0.1
management.tcp.port = $http
loopback_users = none
default_user = varnel_test
default_pass = $password
default_vhost = /
default_user_tags.administrator = true
default_permissions.configure = .*
default_permissions.read = .*
default_permissions.write = .*
listeners.ssl.default = 127.0.0.1:$amqps
ssl_options.cacertfile = $tls/ca.pem
ssl_options.certfile = $tls/server.pem
ssl_options.keyfile = $tls/server.key
ssl_options.verify = verify_peer
ssl_options.fail_if_no_peer_cert = false
auth_mechanisms.1 = PLAIN
auth_mechanisms.2 = AMQPLAIN
auth_mechanisms.3 = EXTERNAL
ssl_cert_login_from = common_name
management.ssl.ip = 127.0.0.1
management.ssl.port = $https
management.ssl.cacertfile = $tls/ca.pem
management.ssl.certfile = $tls/server.pem
management.ssl.keyfile = $tls/server.key
log.console = false
log.file.level = warning
EOT
  if [ "$(id -u)" -eq 0 ]; then chown -R "${VARNEL_MQ_SERVICE_USER:-rabbitmq}": "$dir"; fi
  cat >"$envfile" <<EOT
VARNEL_TEST_MQDIR=$dir
VARNEL_TEST_MQHOST=127.0.0.1
VARNEL_TEST_MQPORT=$amqp
VARNEL_TEST_MQHTTPPORT=$http
VARNEL_TEST_MQUSER=varnel_test
VARNEL_TEST_MQPASSWORD=$password
VARNEL_TEST_MQTLSHOST=localhost
VARNEL_TEST_MQTLSPORT=$amqps
VARNEL_TEST_MQHTTPSPORT=$https
VARNEL_TEST_MQCA=$tls/ca.pem
VARNEL_TEST_MQOTHERCA=$tls/otherca.pem
VARNEL_TEST_MQCLIENTCERT=$tls/client.pem
VARNEL_TEST_MQCLIENTKEY=$tls/client.key
VARNEL_TEST_MQFORWARDUSER=varnel_forward
EOT
  chmod 644 "$envfile"
  # shellcheck disable=SC2046
  # In a session of its own, holding none of the caller's output pipes.
  ( cd "$dir" && exec setsid "${runas[@]}" env $(broker_env "$dir") "$sbin/rabbitmq-server" \
      >"$dir/server.out" 2>&1 </dev/null ) &
  # The node registers with its port mapper only a moment after it starts;
  # until then the wait gives up at once, so it is tried again.
  up=""
  for _ in $(seq 1 90); do
    # shellcheck disable=SC2046
    if "${runas[@]}" env $(broker_env "$dir") timeout 120 "$sbin/rabbitmqctl" --timeout 110 await_startup \
         >"$dir/await.out" 2>&1; then
      up=yes; break
    fi
    sleep 2
  done
  if [ -z "$up" ]; then
    echo "mq-test-broker: the broker did not start" >&2
    cat "$dir/await.out" "$dir/server.out" >&2 || true
    stop_broker; exit 1
  fi
  # The forwarding account: no password (it logs in by its certificate,
  # forward.pem), and it may only put messages on queue R_File.
  ctl() {
    # shellcheck disable=SC2046
    "${runas[@]}" env $(broker_env "$dir") "$sbin/rabbitmqctl" "$@" >>"$dir/ctl.out" 2>&1
  }
  if ! { ctl add_user varnel_forward "$(head -c 18 /dev/urandom | base64)" && ctl clear_password varnel_forward &&
         ctl set_permissions -p / varnel_forward '^R_File$' '^(R_File|amq\.default)$' '^$'; }; then
    echo "mq-test-broker: the forwarding account was not made" >&2
    cat "$dir/ctl.out" >&2 || true
    stop_broker; exit 1
  fi
  # The management listener comes up with the broker; wait until it answers.
  for port in "$http" "$https"; do
    for _ in $(seq 1 120); do
      port_free "$port" || break
      sleep 0.5
    done
  done
  echo "mq-test-broker: RabbitMQ on 127.0.0.1:$amqp (management $http; TLS $amqps, management $https) in $dir"
  ;;
*)
  echo "usage: $0 start|stop <state-dir>" >&2; exit 2 ;;
esac

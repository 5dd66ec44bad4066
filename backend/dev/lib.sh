# Shared settings of the local stand-in; sourced by start, stop and admin.
# shellcheck shell=bash

NORVIK_DEV_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
NORVIK_BACKEND_ROOT=$(cd "$NORVIK_DEV_HERE/.." && pwd)
PG_BIN=${NORVIK_PG_BIN:-/usr/lib/postgresql/15/bin}

# A fixed key of the platform's publishable form, for this stand-in only.
NORVIK_DEV_PUBLISHABLE_KEY=sb_publishable_NorvikLocalDevelopmentOnly_Key1

STATE_DIR=${NORVIK_BACKEND_DIR:-$NORVIK_BACKEND_ROOT/.state}
mkdir -p "$STATE_DIR"
STATE_DIR=$(cd "$STATE_DIR" && pwd)
LOG_DIR=$STATE_DIR/logs
# The cluster and its log belong to its owner, who must reach them. When that
# user cannot reach the state folder (a checkout under /root, say), they live
# in a folder of their own, named after the state folder.
# The choice is recorded at the first start so that every later command finds
# the same cluster.
if [ -s "$STATE_DIR/pg_home" ]; then
  PG_HOME=$(cat "$STATE_DIR/pg_home")
else
  if [ "$(id -u)" = 0 ]; then chmod 755 "$STATE_DIR"; fi
  PG_HOME=$STATE_DIR
  if [ "$(id -u)" = 0 ] && ! runuser -u postgres -- test -x "$STATE_DIR" 2>/dev/null; then
    PG_HOME=/tmp/norvik-backend-pg-$(printf %s "$STATE_DIR" | sha256sum | cut -c1-16)
  fi
fi
PG_DATA=$PG_HOME/pg
PG_LOG_DIR=$PG_HOME/pglog
RUN_DIR=$STATE_DIR/run
SECRET_DIR=$STATE_DIR/secrets
INSTANCE_FILE=$STATE_DIR/instance.env

log() { echo "norvik-backend: $*" >&2; }
die() { log "$*"; exit 1; }

# The cluster must not run as root; as root the system user "postgres" runs it.
as_pg_owner() {
  if [ "$(id -u)" = 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

# pid_alive FILE NEEDLE: the pid in FILE names a live process whose command
# line contains NEEDLE (so a recycled pid is not mistaken for ours).
pid_alive() {
  local file=$1 needle=$2 pid
  [ -s "$file" ] || return 1
  pid=$(cat "$file")
  [[ $pid =~ ^[0-9]+$ ]] || return 1
  kill -0 "$pid" 2>/dev/null || return 1
  tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "$needle"
}

pg_running() {
  [ -f "$PG_DATA/PG_VERSION" ] && as_pg_owner "$PG_BIN/pg_ctl" -D "$PG_DATA" status >/dev/null 2>&1
}

load_instance() {
  [ -f "$INSTANCE_FILE" ] || die "no stand-in has been started in $STATE_DIR (run backend/dev/start)"
  # shellcheck disable=SC1090
  . "$INSTANCE_FILE"
}

# psql as the cluster's superuser; the password comes from the state folder,
# never from the command line.
admin_psql() {
  PGPASSWORD=$(cat "$SECRET_DIR/supabase_admin.pw") PGHOST=127.0.0.1 PGPORT=$PG_PORT \
    PGUSER=supabase_admin PGDATABASE=postgres PGAPPNAME=norvik-dev PGOPTIONS="-c client_min_messages=warning" \
    psql -X -q -v ON_ERROR_STOP=1 "$@"
}

random_secret() { od -An -N32 -tx1 /dev/urandom | tr -d ' \n'; }

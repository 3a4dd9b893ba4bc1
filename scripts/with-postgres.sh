#!/usr/bin/env bash
# with-postgres.sh COMMAND...: runs COMMAND with a private PostgreSQL cluster of its own.
#
# The cluster lives in a temporary folder, listens on a free loopback port only (no other socket),
# trusts local connections and logs every statement to $QEL_PG_LOG. COMMAND sees
#   QEL_PG_CONNINFO  connection string of the empty database "qeltest"
#   QEL_PG_LOG       the server's log file
# The cluster is stopped and its folder removed when COMMAND ends, fails or is interrupted.
# Without the server programs, or as root without an unprivileged user to run the server as, COMMAND
# runs without the variables (its PostgreSQL cases then say they were skipped) and the reason is printed.
set -uo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND..." >&2
  exit 2
fi

bindir=""
if command -v pg_config >/dev/null 2>&1 && [ -x "$(pg_config --bindir 2>/dev/null)/initdb" ]; then
  bindir=$(pg_config --bindir)
fi
if [ -z "$bindir" ]; then
  for d in /usr/lib/postgresql/*/bin; do
    [ -x "$d/initdb" ] && bindir=$d
  done
fi
if [ -z "$bindir" ]; then
  echo "with-postgres: no PostgreSQL server programs (initdb, pg_ctl) found; running without a server" >&2
  exec "$@"
fi

# The server refuses to run as root: it then runs as an unprivileged user.
as=()
user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  for u in postgres nobody; do
    if id "$u" >/dev/null 2>&1; then
      user=$u
      break
    fi
  done
  if [ "$user" = "root" ] || ! command -v runuser >/dev/null 2>&1; then
    echo "with-postgres: running as root and no unprivileged user (postgres, nobody) to run the server as; running without a server" >&2
    exec "$@"
  fi
  as=(runuser -u "$user" --)
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/qel-pg.XXXXXX")
chmod 755 "$dir"
[ ${#as[@]} -eq 0 ] || chown "$user" "$dir"
data="$dir/data"
log="$dir/server.log"
started=0

stop() {
  if [ "$started" -eq 1 ]; then
    "${as[@]}" "$bindir/pg_ctl" -D "$data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}
trap stop EXIT
trap 'exit 130' INT TERM HUP

if ! "${as[@]}" "$bindir/initdb" -D "$data" -U "$user" --auth=trust --encoding=UTF8 --no-locale \
  --no-sync >"$dir/initdb.log" 2>&1; then
  echo "with-postgres: initdb failed:" >&2
  cat "$dir/initdb.log" >&2
  exit 1
fi
if [ ${#as[@]} -ne 0 ]; then
  touch "$log"
  chown "$user" "$log"
fi

# A free port: the server itself tells whether it could bind, so a few tries settle any race.
port=""
for try in 1 2 3 4 5 6 7 8; do
  p=$((20000 + (RANDOM * 7 + try * 131 + $$) % 40000))
  if "${as[@]}" "$bindir/pg_ctl" -D "$data" -l "$log" -w -t 60 \
    -o "-p $p -c listen_addresses=127.0.0.1 -c unix_socket_directories='' -c fsync=off \
        -c full_page_writes=off -c log_statement=all -c log_min_error_statement=error \
        -c max_connections=40 -c shared_buffers=64MB" start >/dev/null 2>&1; then
    port=$p
    started=1
    break
  fi
done
if [ -z "$port" ]; then
  echo "with-postgres: the server did not start:" >&2
  tail -20 "$log" >&2
  exit 1
fi
if ! "${as[@]}" "$bindir/createdb" -h 127.0.0.1 -p "$port" -U "$user" qeltest >/dev/null 2>&1 &&
  ! "${as[@]}" "$(dirname "$bindir")/bin/createdb" -h 127.0.0.1 -p "$port" -U "$user" qeltest >/dev/null 2>&1; then
  echo "with-postgres: could not create the test database" >&2
  exit 1
fi

export QEL_PG_CONNINFO="host=127.0.0.1 port=$port dbname=qeltest user=$user"
export QEL_PG_LOG="$log"
echo "with-postgres: server on 127.0.0.1:$port as $user ($dir)"
"$@"

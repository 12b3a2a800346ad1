#!/bin/bash
# A real server of the build machine for a test (vsftpd, nginx), started through HostProcess
# so that a test under Wine can use it too: picks a free port of 127.0.0.1, writes CONFIG
# from CONFIG.in with @PORT@ replaced, starts PROGRAM with its arguments, says "PORT n" once
# it listens (or "FAILED ..." when it ended first), and stops it when DIR/stop appears, DIR
# goes, the test that started it is gone, or this script is terminated (at the latest after
# half an hour). DIR/cut asks to kill every process below the server
# (its sessions end as if the network had failed under them, while it goes on listening);
# how many it killed goes to DIR/cut.done.
# Usage: host_server.sh DIR CONFIG PROGRAM ARGS...
PATH=$PATH:/usr/sbin:/sbin
dir=$1
config=$2
shift 2
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
sed "s/@PORT@/$port/" "$config.in" >"$config"
"$@" >"$dir/server.out" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; exit' TERM
trap 'kill $pid 2>/dev/null' EXIT
# A port is said only once something answers on it: on a loaded machine a server can take
# longer than a test's patience, and a port nobody listens on fails later and elsewhere.
listening=
deadline=$((SECONDS + 15))
while [ $SECONDS -lt $deadline ]; do
  # Connects and closes without a byte: a request would be logged (nginx: 400).
  if (: <>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    listening=yes
    break
  fi
  if ! kill -0 $pid 2>/dev/null; then
    echo "FAILED $(tr '\n' ' ' <"$dir/server.out")"
    exit 1
  fi
  sleep 0.05
done
if [ -z "$listening" ]; then
  echo "FAILED not listening on port $port after 15 s"
  exit 1
fi
echo "PORT $port"

descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    descendants "$child"
  done
}
parent=$PPID
for _ in $(seq 90000); do
  [ -e "$dir/stop" ] || [ ! -d "$dir" ] && break
  kill -0 "$parent" 2>/dev/null || break
  kill -0 $pid 2>/dev/null || break
  if [ -e "$dir/cut" ]; then
    rm -f "$dir/cut"
    below=$(descendants $pid)
    [ -z "$below" ] || kill -KILL $below 2>/dev/null
    echo "$below" | grep -c . >"$dir/cut.tmp"
    mv "$dir/cut.tmp" "$dir/cut.done"
  fi
  sleep 0.02
done

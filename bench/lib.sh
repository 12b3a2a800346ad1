# Shared by the benchmark scripts, sourced from the project's root.

# The machine's packages, then the optimised build of the targets given.
bench_build() {
  bash scripts/setup
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCV_TESTS=OFF >/dev/null
  cmake --build build -j "$(nproc)" --target "$@" >/dev/null
}

# The batch's tree under ROOT, unless it is there with FILES files: downloads/Lote/ with FILES
# files of 4 KiB, their list downloads/ListaLote.txt, and a page linking them for the clients
# that discover files by following links (wget -r, wget2 -r).
batch_tree() { # ROOT FILES
  if [ -f "$1/downloads/ListaLote.txt" ] && [ "$(wc -l <"$1/downloads/ListaLote.txt")" -eq "$2" ]; then
    return
  fi
  rm -rf "$1"
  /usr/bin/python3 - "$1" "$2" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
folder = os.path.join(root, "downloads", "Lote")
os.makedirs(folder)
names = ["f%05d.bin" % i for i in range(count)]
for name in names:
    with open(os.path.join(folder, name), "wb") as f:
        f.write(os.urandom(4096))
with open(os.path.join(root, "downloads", "ListaLote.txt"), "w", newline="") as f:
    f.write("".join(n + "\r\n" for n in names))
with open(os.path.join(folder, "index.html"), "w") as f:
    f.write("<html><body>\n" + "".join('<a href="%s">%s</a>\n' % (n, n) for n in names) + "</body></html>\n")
PY
}

# The project's HTTP test server over ROOT, its state in STATE; sets `port`. Stopped on exit.
http_test_server() { # ROOT STATE
  mkdir -p "$2"
  rm -f "$2/out" && mkfifo "$2/out"
  /usr/bin/python3 tests/support/http_server.py --root "$1" --state "$2" >"$2/out" \
    2>"$2/stderr.log" &
  bench_server=$!
  trap 'kill $bench_server 2>/dev/null || true' EXIT
  read -r _ port <"$2/out"
}

# nginx over ROOT, its files in STATE, keeping every connection alive; sets `port`. Stopped on
# exit. With LOG, each answer's bytes sent (headers and body) are a line of LOG.
nginx_server() { # ROOT STATE [LOG]
  mkdir -p "$2/temp"
  local access="access_log off;"
  [ -z "${3:-}" ] || access="log_format sent '\$bytes_sent'; access_log $3 sent;"
  port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  cat >"$2/nginx.conf" <<CONF
daemon off;
master_process off;
pid $2/nginx.pid;
error_log $2/error.log;
events { worker_connections 64; }
http {
    $access
    client_body_temp_path $2/temp/body;
    proxy_temp_path $2/temp/proxy;
    fastcgi_temp_path $2/temp/fastcgi;
    uwsgi_temp_path $2/temp/uwsgi;
    scgi_temp_path $2/temp/scgi;
    default_type application/octet-stream;
    keepalive_requests 1000000;
    server {
        listen 127.0.0.1:$port;
        root $1;
    }
}
CONF
  nginx -p "$2" -c "$2/nginx.conf" -e "$2/error.log" &
  bench_server=$!
  trap 'kill $bench_server 2>/dev/null || true' EXIT
  for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && return; sleep 0.1; done
}

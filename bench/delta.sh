#!/usr/bin/env bash
# A partial update against the whole one on a slow line: two releases of a real folder (by
# default the project's Windows folder from `make windows`: the one kept by the previous run
# of this benchmark, and the current one), each archived as a maker would (zip -r -9), the new
# one signed with its content map and patches from the earlier (assinar --anteriores); served
# by nginx (limit_rate) and by the FTP test server (--rate) at 4 Mbit/s; an installation of the
# earlier release updated by `centralvelor-cli atualizar` with [Atualizacao] Parcial=Nao (the
# whole archive, today's update) and without (the partial one). Bytes fetched and wall time;
# the installed folder must be the new release's, byte for byte.
# Usage: bench/delta.sh [ROUNDS] [EARLIER_FOLDER NEW_FOLDER]
#   BENCH_DELTA_RATE: the line's bytes a second (default 500000, 4 Mbit/s).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  # The FTP password goes to the credential store: a private session with an unlocked keyring.
  exec dbus-run-session -- bash -c \
    'echo | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true; exec "$@"' \
    _ bash "$0" "$@"
fi
rounds=${1:-1}
work=$(pwd)/build/bench-data/delta
new=${3:-build-win/CentralVELOR-4.51-win64}
old=${2:-$work/anterior}
rate=${BENCH_DELTA_RATE:-500000}
. bench/lib.sh

if [ ! -d "$new" ]; then
  echo "delta: $new não existe (make windows, ou dê as duas pastas)"
  exit 0
fi
if [ ! -d "$old" ]; then
  mkdir -p "$work"
  cp -a "$new" "$old"
  echo "delta: $new guardada como a versão anterior; rode de novo depois do próximo make windows"
  exit 0
fi
build=${BENCH_BUILD:-build} # BENCH_BUILD=build-test: the test build's program, no optimised build
[ "$build" != build ] || bench_build centralvelor-cli
cli=$(realpath "$build")/bin/centralvelor-cli

# The two releases as the maker publishes them, the application's executable among them.
release() { # FOLDER TREE ARCHIVE
  rm -rf "$2" "$3" && mkdir -p "$(dirname "$3")" && cp -a "$1" "$2"
  if [ ! -f "$2/Motoris.exe" ]; then
    cp "$(find "$2" -type f -printf '%s %p\n' | sort -rn | head -n 1 | cut -d' ' -f2-)" \
      "$2/Motoris.exe"
  fi
  (cd "$2" && zip -q -r -9 -X "$3" .)
}
root=$work/root
sistemas=$root/downloads/Atualizacoes/Sistemas
release "$old" "$work/old-tree" "$work/anteriores/Motoris.zip"
release "$new" "$work/new-tree" "$sistemas/Motoris.zip"
if [ ! -f "$work/chave.key" ]; then
  echo senha | "$cli" chave-nova "$work/chave.key" >/dev/null 2>&1
fi
echo senha | "$cli" assinar --chave "$work/chave.key" --anteriores "$work/anteriores" "$root" \
  | grep '^Mapa:' || true
public=$(sed -n 2p "$work/chave.key.pub")

nginx_server "$root" "$work/nginx-state"
http_port=$port
# The line's speed in nginx itself: every answer, whole or ranges, at that rate.
sed -i "s|        root $root;|        root $root;\n        limit_rate $rate;|" "$work/nginx-state/nginx.conf"
kill "$bench_server" && wait "$bench_server" 2>/dev/null || true
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
nginx -p "$work/nginx-state" -c "$work/nginx-state/nginx.conf" -e "$work/nginx-state/error.log" &
pids+=($!)
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$http_port/" && break; sleep 0.1; done
mkdir -p "$work/ftp-state" && rm -f "$work/ftp-state/out" && mkfifo "$work/ftp-state/out"
/usr/bin/python3 tests/support/ftp_server.py --root "$root" --state "$work/ftp-state" --user cv \
  --password segredo --threaded --rate "$rate" >"$work/ftp-state/out" 2>"$work/ftp-state/stderr.log" &
pids+=($!)
read -r _ ftp_port <"$work/ftp-state/out"

run_dir=$work/run
main=$run_dir/VELOR
system=$main/Motoris
setup_ini() { # SERVER PARTIAL
  rm -rf "$run_dir" && mkdir -p "$main" && cp -a "$work/old-tree" "$system"
  cat >"$run_dir/CentralVELOR.ini" <<INI
[TFrmPrincipal]
vServidor_ItemIndex=$1
vSistemaAtual_ItemIndex=0
vPastaPrincipal_Text=$main
vPastaSistema_Text=$system
vProgramas_Checked=False
vDesktop_Checked=False
[ServidorDownload]
URLBase=http://127.0.0.1:$http_port/
[Assinatura]
Exigir=Sim
Chaves=$public
[Atualizacao]
Parcial=$2
INI
  (cd "$run_dir" && echo segredo | "$cli" servidor ServidorFTPCloud --host 127.0.0.1 \
    --porta "$ftp_port" --usuario cv >/dev/null)
}

declare -A best fetched
size=$(stat -c %s "$sistemas/Motoris.zip")
for ((r = 1; r <= rounds; r++)); do
  for server in 2 0; do
    for mode in Nao Sim; do
      key=$server-$mode
      setup_ini "$server" "$mode"
      sync
      t0=$(date +%s.%N)
      (cd "$run_dir" && "$cli" atualizar >"$work/log-$key" 2>&1) || true
      t1=$(date +%s.%N)
      grep -q "Sistema Atualizado com Sucesso." "$work/log-$key" ||
        { echo "$key: não atualizou" >&2; cat "$work/log-$key" >&2; exit 1; }
      diff -r "$system" "$work/new-tree" >/dev/null ||
        { echo "$key: a instalação não é a da versão nova" >&2; exit 1; }
      secs=$(awk "BEGIN{printf \"%.2f\", $t1 - $t0}")
      if [ -z "${best[$key]:-}" ] || awk "BEGIN{exit !($secs < ${best[$key]})}"; then
        best[$key]=$secs
      fi
      line=$(grep -o 'Baixados [0-9,]* MB de [0-9,]* MB' "$work/log-$key" || true)
      fetched[$key]=${line:-"Baixados o arquivo inteiro"}
    done
  done
done

mb() { awk "BEGIN{printf \"%.1f\", $1 / 1048576}"; }
echo "versões: $(basename "$old") -> $(basename "$new"); arquivo de $(mb "$size") MB," \
  "$(unzip -Z1 "$sistemas/Motoris.zip" | wc -l) entradas; linha de $((rate * 8 / 1000000)) Mbit/s" \
  "(melhor de $rounds rodadas); as instalações ficaram idênticas à versão nova"
printf '%-6s %-9s %10s  %s\n' servidor modo "tempo (s)" baixado
for server in 2 0; do
  name=$([ "$server" = 2 ] && echo nginx || echo FTP)
  for mode in Nao Sim; do
    printf '%-6s %-9s %10s  %s\n' "$name" "$([ $mode = Sim ] && echo parcial || echo inteiro)" \
      "${best[$server-$mode]}" "${fetched[$server-$mode]}"
  done
  [ -z "${BENCH_ROWS:-}" ] ||
    printf 'atualização parcial por %s a %s Mbit/s (%s)|%s s|a atualização inteira|%s s|%s|≤ 0.15\n' \
      "$name" "$((rate * 8 / 1000000))" "${fetched[$server-Sim]}" "${best[$server-Sim]}" \
      "${best[$server-Nao]}" \
      "$(awk "BEGIN{printf \"%.2f\", ${best[$server-Sim]}/${best[$server-Nao]}}")" >>"$BENCH_ROWS"
done

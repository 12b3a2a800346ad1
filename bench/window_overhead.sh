#!/usr/bin/env bash
# The window's overhead: a batch download of 20,000 entries ("ACBe NF-e" over HTTP from the
# test server) through the real window offscreen against the same through the CLI.
# Usage: bench/window_overhead.sh [ENTRIES] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
entries=${1:-20000}
rounds=${2:-2}
bash scripts/setup
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCV_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target bench_window_overhead centralvelor-cli >/dev/null

work=$(pwd)/build/bench-data/window
root=$work/root
list=$root/downloads/ListaACBrNFe.txt
if [ ! -f "$list" ] || [ "$(wc -l <"$list")" -ne "$entries" ]; then
  rm -rf "$root"
  /usr/bin/python3 - "$root" "$entries" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
folder = os.path.join(root, "downloads", "ACBrNFe")
os.makedirs(folder)
names = ["schema%05d.xsd" % i for i in range(count)]
for name in names:
    with open(os.path.join(folder, name), "wb") as f:
        f.write(b"<xs:schema/>\n" * 8)
with open(os.path.join(root, "downloads", "ListaACBrNFe.txt"), "w", newline="") as f:
    f.write("".join(n + "\r\n" for n in names))
PY
fi

state=$work/http-state
rm -rf "$state" && mkdir -p "$state"
mkfifo "$state/out"
/usr/bin/python3 tests/support/http_server.py --root "$root" --state "$state" >"$state/out" \
  2>"$state/stderr.log" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
read -r _ port <"$state/out"

run_dir=$work/run
cli=$(pwd)/build/bin/centralvelor-cli
rm -rf "$run_dir" && mkdir -p "$run_dir"
cat >"$run_dir/CentralVELOR.ini" <<INI
[TFrmPrincipal]
vServidor_ItemIndex=2
vPastaPrincipal_Text=$run_dir/VELORSYSTEMS
vPastaSchemas_Text=$run_dir/VELORSYSTEMS/Schemas
[ServidorDownload]
URLBase=http://127.0.0.1:$port/
INI

best_cli="" best_window="" best_bare=""
min() { if [ -z "$1" ] || awk "BEGIN{exit !($2 < $1)}"; then echo "$2"; else echo "$1"; fi; }
for ((r = 1; r <= rounds; r++)); do
  start=$(date +%s.%N)
  (cd "$run_dir" && "$cli" acbr-nfe >/dev/null) || true
  secs=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN{printf "%.3f", e - s}')
  best_cli=$(min "$best_cli" "$secs")
  secs=$(build/bin/bench_window_overhead "$run_dir")
  best_window=$(min "$best_window" "$secs")
  secs=$(build/bin/bench_window_overhead "$run_dir" --sem-diario)
  best_bare=$(min "$best_bare" "$secs")
done
got=$(find "$run_dir/VELORSYSTEMS/Schemas/ACBrNFe" -type f | wc -l)
ratio=$(awk -v w="$best_window" -v c="$best_cli" 'BEGIN{printf "%.2f", w / c}')
echo "entradas: $entries (baixadas na última rodada: $got)"
printf '%-10s %10s\n' "" "tempo (s)"
printf '%-10s %10s\n' CLI "$best_cli" janela "$best_window"
echo "janela / CLI: $ratio (meta: até 1.10)"
journal_ratio=$(awk -v w="$best_window" -v b="$best_bare" 'BEGIN{printf "%.3f", w / b}')
printf '%-10s %10s\n' "sem diário" "$best_bare"
echo "janela com diário / sem diário: $journal_ratio (meta: até 1.05)"
echo "diário: $(du -h "$run_dir/VELORSYSTEMS/Logs" | tail -1 | cut -f1)"
[ -n "${BENCH_ROWS:-}" ] &&
  echo "janela vs CLI ($entries entradas)|$best_window s|CLI|$best_cli s|$ratio|" >>"$BENCH_ROWS" &&
  echo "janela com diário ($entries entradas)|$best_window s|sem diário|$best_bare s|$journal_ratio|" \
    >>"$BENCH_ROWS"
exit 0

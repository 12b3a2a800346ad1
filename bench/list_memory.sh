#!/usr/bin/env bash
# Peak memory and journal record of the largest list the program accepts (100,000 entries,
# 8 MB): "ACBe NF-e" through the CLI over HTTP from the test server. Two lists: every entry
# refused (it leaves the folder: a log line and a failure each, no transfer) and every entry
# fetched. The figures are held against the bounds the program promises: 300 MB of memory,
# a 64 MB record. Usage: bench/list_memory.sh [ENTRIES]
set -euo pipefail
cd "$(dirname "$0")/.."
entries=${1:-100000}
. bench/lib.sh
bench_build centralvelor-cli

work=$(pwd)/build/bench-data/list-memory
root=$work/root
rm -rf "$work"
/usr/bin/python3 - "$root" "$entries" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
folder = os.path.join(root, "downloads", "ACBrNFe")
os.makedirs(folder)
# Names as long as the 8 MB bound allows for this many entries (CR LF included).
width = min(80, 8 * 1024 * 1024 // count - 2)
def name(prefix, i):
    stem = "%s%06d_" % (prefix, i)
    return stem + "x" * (width - len(stem) - 4) + ".xsd"
fetched = [name("s", i) for i in range(count)]
for n in fetched:
    with open(os.path.join(folder, n), "wb") as f:
        f.write(b"<xs:schema/>\n")
refused = ["..\\" + name("r", i)[3:] for i in range(count)]
for kind, names in (("recusadas", refused), ("baixadas", fetched)):
    with open(os.path.join(root, "lista-" + kind), "w", newline="") as f:
        f.write("".join(n + "\r\n" for n in names))
PY

state=$work/http-state
http_test_server "$root" "$state"

cli=$(pwd)/build/bin/centralvelor-cli
printf '%-10s %12s %14s %12s %8s\n' entradas tempo "memória (MB)" "diário (MB)" situação
for kind in recusadas baixadas; do
  run_dir=$work/run-$kind
  mkdir -p "$run_dir"
  cp "$root/lista-$kind" "$root/downloads/ListaACBrNFe.txt"
  cat >"$run_dir/CentralVELOR.ini" <<INI
[TFrmPrincipal]
vServidor_ItemIndex=2
vPastaPrincipal_Text=$run_dir/VELORSYSTEMS
vPastaSchemas_Text=$run_dir/VELORSYSTEMS/Schemas
[ServidorDownload]
URLBase=http://127.0.0.1:$port/
INI
  start=$(date +%s.%N)
  status=0
  (cd "$run_dir" && /usr/bin/time -f '%M' -o "$work/rss-$kind" "$cli" acbr-nfe >/dev/null \
    2>"$work/err-$kind") || status=$?
  secs=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN{printf "%.1f", e - s}')
  # time(1) puts "Command exited with non-zero status N" before the figure when the run fails.
  peak=$(tail -n 1 "$work/rss-$kind" | awk '{printf "%.1f", $1 / 1024}')
  journal=$(awk '{printf "%.1f", $1 / 1048576}' <<<"$(stat -c %s "$run_dir"/VELORSYSTEMS/Logs/*.log)")
  printf '%-10s %10s s %14s %12s %8s\n' "$kind" "$secs" "$peak" "$journal" "$status"
  [ -z "${BENCH_ROWS:-}" ] ||
    echo "lista de $entries entradas $kind: pico de memória|$peak MB|limite|300 MB|$(awk -v p="$peak" 'BEGIN{printf "%.2f", p / 300}')|" \
      >>"$BENCH_ROWS"
  [ -z "${BENCH_ROWS:-}" ] ||
    echo "lista de $entries entradas $kind: registro do diário|$journal MB|limite|64 MB|$(awk -v j="$journal" 'BEGIN{printf "%.2f", j / 64}')|" \
      >>"$BENCH_ROWS"
done
exit 0

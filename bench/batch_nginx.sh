#!/usr/bin/env bash
# Batch download of 2,000 files of 4 KiB from nginx on 127.0.0.1, so that the rows measure the
# clients and not the server: our BatchDownload (through bench_batch_download) with 4
# connections and with 1, against `wget -r`, `wget2` (1 and 4 threads), `curl --parallel`
# (1 and 4 at once) and `aria2c` (1 and 4 at once), on the same tree. Prints each tool's time
# and, for the summary, ours with 4 connections against the best of the others with 4.
# Usage: bench/batch_nginx.sh [ROUNDS] [FILES]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
files=${2:-2000}
. bench/lib.sh
bench_build bench_batch_download
# The other clients of this row only; the project's own setup does not need them.
bash scripts/install-packages bench wget2 aria2 curl

work=$(pwd)/build/bench-data/batch-nginx
root=$work/root
batch_tree "$root" "$files"

state=$work/nginx-state
rm -rf "$state"
nginx_server "$root" "$state"
base="http://127.0.0.1:$port/downloads/Lote"
# The URL lists the other tools read: curl's config (url and output in pairs), aria2c's input.
sed 's/\r$//' "$root/downloads/ListaLote.txt" | awk -v b="$base" '{print "url = \"" b "/" $0 "\"\noutput = \"" $0 "\""}' >"$work/curl.cfg"
sed 's/\r$//' "$root/downloads/ListaLote.txt" | awk -v b="$base" '{print b "/" $0}' >"$work/aria2.txt"

now() { date +%s.%N; }
declare -A best
record() { # tool seconds
  if [ -z "${best[$1]:-}" ] || awk "BEGIN{exit !($2 < ${best[$1]})}"; then best[$1]=$2; fi
}
count_files() { find "$1" -type f -name 'f*.bin' | wc -l; }
# Runs one tool into a fresh folder and keeps its best time. tool out command...
measure() {
  local tool=$1 out=$2
  shift 2
  rm -rf "$out" && mkdir -p "$out"
  local t0 t1
  t0=$(now)
  "$@" >/dev/null 2>&1 || true
  t1=$(now)
  [ "$(count_files "$out")" -eq "$files" ] || { echo "$tool: files missing" >&2; exit 1; }
  record "$tool" "$(awk "BEGIN{print $t1 - $t0}")"
}
have() { command -v "$1" >/dev/null; }

for ((r = 1; r <= rounds; r++)); do
  for conexoes in 4 1; do
    main=$work/main-$conexoes
    rm -rf "$main"
    measure "ours-$conexoes" "$main/out" env CONEXOES=$conexoes build/bin/bench_batch_download \
      http "http://127.0.0.1:$port/" ListaLote.txt downloads/Lote/ "$main/out" "$main"
  done
  out=$work/out-wget
  measure wget "$out" wget -q -r -l 1 -np -nH --cut-dirs=2 -e robots=off -P "$out" "$base/index.html"
  if have wget2; then
    for n in 4 1; do
      out=$work/out-wget2-$n
      measure "wget2-$n" "$out" wget2 -q -r -l 1 -np -nH --cut-dirs=2 -e robots=off \
        --max-threads=$n --no-robots -P "$out" "$base/index.html"
    done
  fi
  for n in 4 1; do
    out=$work/out-curl-$n
    measure "curl-$n" "$out" bash -c "cd '$out' && curl -s --parallel --parallel-max $n -K '$work/curl.cfg'"
  done
  if have aria2c; then
    for n in 4 1; do
      out=$work/out-aria2c-$n
      measure "aria2c-$n" "$out" aria2c -q -j $n -x 1 --allow-overwrite=true --auto-file-renaming=false \
        --file-allocation=none --console-log-level=error -d "$out" -i "$work/aria2.txt"
    done
  fi
done

cmp -s "$work/main-4/out/f00000.bin" "$root/downloads/Lote/f00000.bin" && echo "conteúdo: conferido"
echo "$files arquivos de 4 KiB, nginx em 127.0.0.1 (melhor de $rounds rodadas)"
printf '%-12s %10s %12s\n' ferramenta "tempo (s)" "arquivos/s"
for tool in ours-4 ours-1 wget wget2-4 wget2-1 curl-4 curl-1 aria2c-4 aria2c-1; do
  [ -n "${best[$tool]:-}" ] || continue
  printf '%-12s %10.3f %12.0f\n' "$tool" "${best[$tool]}" "$(awk "BEGIN{print $files / ${best[$tool]}}")"
done
echo "(ours-N: Conexoes=N; wget2-N: --max-threads=N; curl-N: --parallel-max N; aria2c-N: -j N)"

# The best of the others at the same width.
best_of() { # suffix -> tool
  local pick="" tool
  for tool in "$@"; do
    [ -n "${best[$tool]:-}" ] || continue
    if [ -z "$pick" ] || awk "BEGIN{exit !(${best[$tool]} < ${best[$pick]})}"; then pick=$tool; fi
  done
  echo "$pick"
}
four=$(best_of wget2-4 curl-4 aria2c-4)
one=$(best_of wget wget2-1 curl-1 aria2c-1)
echo "melhor das outras com 4 conexões: $four; com 1: $one"
[ -z "${BENCH_ROWS:-}" ] || {
  label="download em lote, $files arquivos, nginx"
  ms() { awk "BEGIN{printf \"%.2f ms/arquivo\", 1000 * ${best[$1]} / $files}"; }
  row() { # label ours theirs [goal]
    echo "$1|$(ms "$2")|$3|$(ms "$3")|$(awk "BEGIN{printf \"%.2f\", ${best[$2]} / ${best[$3]}}")|${4:-}" >>"$BENCH_ROWS"
  }
  row "$label (4 conexões)" ours-4 "$four" "≤ 0.8"
  row "$label (1 conexão)" ours-1 "$one"
}

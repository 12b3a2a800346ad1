#!/usr/bin/env bash
# Batch download of 2,000 files of 4 KiB from the FTP and the HTTP test servers on 127.0.0.1:
# our BatchDownload (through bench_batch_download) with its default connections and with
# Conexoes=1, against `lftp mirror` (one at a time and --parallel=4) over FTP and `wget -r`
# over HTTP, on the same tree and the same servers, printed as files per second and as
# ratios. With BENCH_FTP_DELAY_MS the FTP server answers late, one thread per connection, and
# only FTP is measured. Usage: bench/batch_download.sh [ROUNDS] [FILES]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
files=${2:-2000}
. bench/lib.sh
bench_build bench_batch_download

work=$(pwd)/build/bench-data/batch
root=$work/root
batch_tree "$root" "$files"

# The two servers, each in its own state folder; stopped on exit.
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
start_server() { # script state -> sets port
  mkdir -p "$2"
  local fifo=$2/out
  rm -f "$fifo" && mkfifo "$fifo"
  /usr/bin/python3 "tests/support/$1" --root "$root" --state "$2" "${@:3}" >"$fifo" 2>"$2/stderr.log" &
  pids+=($!)
  read -r _ port <"$fifo"
}
# BENCH_FTP_DELAY_MS: every FTP answer delayed in the server itself (no netem here).
delay=${BENCH_FTP_DELAY_MS:-0}
threaded=()
[ "$delay" -eq 0 ] || threaded=(--threaded)
start_server ftp_server.py "$work/ftp-state" --user cv --password segredo "${threaded[@]}" \
  --passive-ports 61000-64999
ftp_port=$port
# The FTP server's switches: the delay, and without MLSD (ours then asks SIZE per file).
ftp_control() { # no_mlsd: true or false
  echo "{\"delay_ms\": $delay, \"no_mlsd\": $1}" >"$work/ftp-state/control.new"
  mv "$work/ftp-state/control.new" "$work/ftp-state/control.json"
}
ftp_control false
start_server http_server.py "$work/http-state"
http_port=$port

now() { date +%s.%N; }
declare -A best
record() { # tool seconds
  if [ -z "${best[$1]:-}" ] || awk "BEGIN{exit !($2 < ${best[$1]})}"; then best[$1]=$2; fi
}
count_files() { find "$1" -type f -name 'f*.bin' | wc -l; }

forms=(ftp http)
[ "$delay" -eq 0 ] || forms=(ftp)
for ((r = 1; r <= rounds; r++)); do
  # ours, FTP and HTTP, with the default connections and with one; FTP also against the
  # server without MLSD, where every file costs a SIZE
  for form in "${forms[@]}" ftp-size; do
    for conexoes in 4 1; do
      tool=ours-$form && [ $conexoes = 4 ] || tool=$tool-1
      main=$work/main-$form && out=$main/out
      rm -rf "$main" && mkdir -p "$out"
      [ $form = ftp-size ] && ftp_control true
      if [ $form != http ]; then
        args=(ftp 127.0.0.1 "$ftp_port" cv segredo)
      else
        args=(http "http://127.0.0.1:$http_port/")
      fi
      t0=$(now)
      CONEXOES=$conexoes build/bin/bench_batch_download "${args[@]}" ListaLote.txt downloads/Lote/ "$out" "$main" >/dev/null
      t1=$(now)
      [ $form = ftp-size ] && ftp_control false
      [ "$(count_files "$out")" -eq "$files" ] || { echo "$tool: files missing" >&2; exit 1; }
      record "$tool" "$(awk "BEGIN{print $t1 - $t0}")"
    done
  done
  # lftp mirror over FTP, one at a time and four at once
  for parallel in 1 4; do
    tool=lftp && [ $parallel = 1 ] || tool=lftp-4
    out=$work/out-$tool && rm -rf "$out"
    t0=$(now)
    lftp -c "set ftp:ssl-allow no; set ftp:passive-mode on; set net:max-retries 1; \
      open -u cv,segredo -p $ftp_port 127.0.0.1; mirror --parallel=$parallel downloads/Lote $out" >/dev/null
    t1=$(now)
    [ "$(count_files "$out")" -eq "$files" ] || { echo "$tool: files missing" >&2; exit 1; }
    record $tool "$(awk "BEGIN{print $t1 - $t0}")"
  done
  if [ "$delay" -ne 0 ]; then
    # the floor: the least any client takes on this server, three answers a file
    for parallel in 4 1; do
      tool=floor && [ $parallel = 4 ] || tool=floor-1
      record $tool "$(/usr/bin/python3 bench/ftp_floor.py 127.0.0.1 "$ftp_port" cv segredo \
        downloads/Lote/ <(sed 's/\r$//' "$root/downloads/ListaLote.txt") $parallel)"
    done
    continue
  fi
  # wget -r over HTTP
  out=$work/out-wget && rm -rf "$out"
  t0=$(now)
  wget -q -r -l 1 -np -nH --cut-dirs=2 -e robots=off -P "$out" \
    "http://127.0.0.1:$http_port/downloads/Lote/index.html" || true
  t1=$(now)
  [ "$(count_files "$out")" -eq "$files" ] || { echo "wget: files missing" >&2; exit 1; }
  record wget "$(awk "BEGIN{print $t1 - $t0}")"
done

cmp -s "$work/main-ftp/out/f00000.bin" "$root/downloads/Lote/f00000.bin" && echo "conteúdo: conferido"
echo "$files arquivos de 4 KiB, servidores de teste em 127.0.0.1 (melhor de $rounds rodadas)"
printf '%-12s %10s %12s %14s\n' ferramenta "tempo (s)" "arquivos/s" "razão"
rate() { awk "BEGIN{printf \"%.0f\", $files / $1}"; }
line() { # tool reference label
  printf '%-12s %10.2f %12s %14s\n' "$1" "${best[$1]}" "$(rate "${best[$1]}")" \
    "$(awk "BEGIN{printf \"%.2f x %s\", ${best[$2]} / ${best[$1]}, \"$3\"}")"
}
line ours-ftp lftp "lftp"
line ours-ftp-1 lftp "lftp"
line ours-ftp-size lftp "lftp"
line ours-ftp-size-1 lftp "lftp"
line lftp lftp "lftp"
line lftp-4 lftp "lftp"
if [ "$delay" -ne 0 ]; then
  line floor lftp "lftp"
  line floor-1 lftp "lftp"
fi
if [ "$delay" -eq 0 ]; then
  line ours-http wget "wget"
  line ours-http-1 wget "wget"
  line wget wget "wget"
fi
echo "(razão: arquivos/s da ferramenta dividido pelos de lftp mirror (FTP) ou wget -r (HTTP);"
echo " ours-*: Conexoes=4, ours-*-1: Conexoes=1; ours-ftp-size*: servidor sem MLSD, SIZE por"
echo " arquivo; lftp-4: mirror --parallel=4; floor*: o mínimo que qualquer cliente leva neste"
echo " servidor, três respostas por arquivo, sem gravar nada)"
[ -z "${BENCH_ROWS:-}" ] || {
  label="download em lote, $files arquivos"
  [ "$delay" -eq 0 ] || label="$label, FTP com $delay ms por resposta"
  ms() { awk "BEGIN{printf \"%.1f ms/arquivo\", 1000 * ${best[$1]} / $files}"; }
  row() { # label ours theirs theirs-label [goal]
    echo "$1|$(ms "$2")|$4|$(ms "$3")|$(awk "BEGIN{printf \"%.2f\", ${best[$2]} / ${best[$3]}}")|${5:-}" >>"$BENCH_ROWS"
  }
  goal="≤ 1.0" && [ "$delay" -eq 0 ] || goal="≤ 0.9"
  row "$label (FTP, 4 conexões)" ours-ftp lftp-4 "lftp mirror --parallel=4" "$goal"
  row "$label (FTP, 4 conexões)" ours-ftp lftp "lftp mirror"
  row "$label (FTP, 1 conexão)" ours-ftp-1 lftp "lftp mirror" "$([ "$delay" -eq 0 ] && echo "≤ 1.0")"
  row "$label (FTP, 4 conexões, servidor sem MLSD)" ours-ftp-size lftp-4 "lftp mirror --parallel=4"
  if [ "$delay" -ne 0 ]; then
    row "$label (FTP, 4 conexões)" ours-ftp floor "o mínimo do servidor" "≤ 1.02"
    row "$label (FTP, 1 conexão)" ours-ftp-1 floor-1 "o mínimo do servidor"
  fi
  if [ "$delay" -eq 0 ]; then
    row "$label (HTTP, 4 conexões)" ours-http wget "wget -r"
    row "$label (HTTP, 1 conexão)" ours-http-1 wget "wget -r"
  fi
}

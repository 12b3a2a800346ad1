#!/usr/bin/env bash
# An office of PCS PCs (10 main folders) updating the same application (an archive of about
# SIZE MB unpacked) from the maker's HTTP server (nginx on 127.0.0.1, its access log counting
# the bytes it sent), two ways: each PC fetching from the server, against one `espelhar` filling
# the office's folder once and every PC taking the archive from that folder. The tree is
# signed and the PCs require signatures, as a customer's would. Prints the bytes taken from the
# server and the time of the whole office (the PCs one after the other, the mirror's fill
# counted in its time).
# Usage: bench/mirror.sh [SIZE_MB] [PCS]
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-50}
pcs=${2:-10}
. bench/lib.sh
bench_build centralvelor-cli
cli=$(pwd)/build/bin/centralvelor-cli

work=$(pwd)/build/bench-data/mirror
root=$work/root-$size
archive=$root/downloads/Atualizacoes/Sistemas/Motoris.zip
if [ ! -f "$archive" ]; then
  rm -rf "$root"
  mkdir -p "$(dirname "$archive")"
  /usr/bin/python3 bench/make_archive.py "$archive.tmp" 1000 "$size" && mv "$archive.tmp" "$archive"
  printf '' >"$root/downloads/ListaPaths2020.txt"
  rm -f "$work/chave" "$work/chave.pub"
  echo senha-do-banco | "$cli" chave-nova "$work/chave" >/dev/null
  echo senha-do-banco | "$cli" assinar --chave "$work/chave" "$root" >/dev/null
fi
public=$(grep '^RW' "$work/chave.pub")

state=$work/nginx-state
rm -rf "$state"
nginx_server "$root" "$state" "$state/access.log"
sent_since() { # OFFSET: bytes the server sent after that many bytes of its log
  tail -c +$(($1 + 1)) "$state/access.log" | awk '{s += $1} END {print s + 0}'
}
log_size() { stat -c %s "$state/access.log" 2>/dev/null || echo 0; }

# PC N's folder and settings, its files taken from URLBASE.
pc() { # N URLBASE
  local dir=$work/pcs/pc$1
  rm -rf "$dir" && mkdir -p "$dir"
  cat >"$dir/CentralVELOR.ini" <<INI
[TFrmPrincipal]
vServidor_ItemIndex=2
vSistemaAtual_ItemIndex=0
vPastaPrincipal_Text=$dir/VELOR
vPastaSistema_Text=$dir/VELOR/Motoris
vProgramas_Checked=False
vDesktop_Checked=False
[ServidorDownload]
URLBase=$2
[Assinatura]
Chaves=$public
Exigir=Sim
INI
}
update_all() { # LOG
  for ((n = 1; n <= pcs; n++)); do
    (cd "$work/pcs/pc$n" && XDG_STATE_HOME=$work/pcs/pc$n/estado "$cli" atualizar >"$1.$n")
    grep -q "Sistema Atualizado com Sucesso." "$1.$n" || { echo "PC $n: não atualizou" >&2; exit 1; }
  done
}
now() { date +%s.%N; }
cat "$archive" >/dev/null # in the page cache for both alike

# Each PC from the server.
for ((n = 1; n <= pcs; n++)); do pc $n "http://127.0.0.1:$port/"; done
from=$(log_size)
t0=$(now)
update_all "$work/log-servidor"
t1=$(now)
server_bytes=$(sent_since "$from")
server_secs=$(awk "BEGIN{printf \"%.3f\", $t1 - $t0}")

# One fill of the mirror from the server, then each PC from the mirror.
mirror=$work/escritorio/CentralVELOR
rm -rf "$work/escritorio" && mkdir -p "$work/escritorio"
pc 0 "http://127.0.0.1:$port/"
for ((n = 1; n <= pcs; n++)); do pc $n "$mirror"; done
from=$(log_size)
t0=$(now)
(cd "$work/pcs/pc0" && XDG_STATE_HOME=$work/pcs/pc0/estado \
  "$cli" espelhar "$mirror" --aplicacoes Motoris >"$work/log-espelhar")
grep -q "Espelho Atualizado com Sucesso." "$work/log-espelhar" || { echo "espelhar falhou" >&2; exit 1; }
update_all "$work/log-espelho"
t1=$(now)
mirror_bytes=$(sent_since "$from")
mirror_secs=$(awk "BEGIN{printf \"%.3f\", $t1 - $t0}")

mb() { awk "BEGIN{printf \"%.1f\", $1 / 1048576}"; }
archive_bytes=$(stat -c %s "$archive")
echo "$pcs PCs atualizando o Motoris (arquivo de $(mb "$archive_bytes") MB, $size MB descompactado), um após o outro"
printf '%-22s %16s %10s\n' forma "do servidor (MB)" "tempo (s)"
printf '%-22s %16s %10s\n' "espelho (espelhar + PCs)" "$(mb "$mirror_bytes")" "$mirror_secs"
printf '%-22s %16s %10s\n' "cada PC do servidor" "$(mb "$server_bytes")" "$server_secs"
[ -z "${BENCH_ROWS:-}" ] ||
  printf '%s PCs atualizando %s MB de um espelho: MB tirados do servidor (tempo)|%s MB (%s s)|cada PC do servidor|%s MB (%s s)|%s|um arquivo: %s MB\n' \
    "$pcs" "$size" "$(mb "$mirror_bytes")" "$mirror_secs" "$(mb "$server_bytes")" "$server_secs" \
    "$(awk "BEGIN{printf \"%.2f\", $mirror_bytes/$server_bytes}")" "$(mb "$archive_bytes")" >>"$BENCH_ROWS"

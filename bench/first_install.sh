#!/usr/bin/env bash
# A first installation as a customer runs it: nothing in place, `centralvelor-cli atualizar`
# fetches the application's archive (3,000 entries, 120 MB unpacked) over HTTP from nginx and
# installs it, against `curl` fetching the same address, `bsdtar -xf` extracting it and
# `sync -f` putting the folder on disk (ours makes its own files durable before it says it is
# done). Prints each one's time and CPU (user + system, the children's included).
# Usage: bench/first_install.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
. bench/lib.sh
bench_build centralvelor-cli

work=$(pwd)/build/bench-data/first-install
root=$work/root
archive=$root/downloads/Atualizacoes/Sistemas/Motoris.zip
if [ ! -f "$archive" ]; then
  mkdir -p "$(dirname "$archive")"
  /usr/bin/python3 bench/make_archive.py "$archive.tmp" 3000 120 && mv "$archive.tmp" "$archive"
fi
cat "$archive" >/dev/null # in the page cache for both alike

rm -rf "$work/nginx-state"
nginx_server "$root" "$work/nginx-state"
url=http://127.0.0.1:$port/downloads/Atualizacoes/Sistemas/Motoris.zip

run_dir=$work/run
main=$run_dir/VELOR
system=$main/Motoris
rm -rf "$run_dir" && mkdir -p "$run_dir"
cat >"$run_dir/CentralVELOR.ini" <<INI
[TFrmPrincipal]
vServidor_ItemIndex=2
vSistemaAtual_ItemIndex=0
vPastaPrincipal_Text=$main
vPastaSistema_Text=$system
vProgramas_Checked=False
vDesktop_Checked=False
[ServidorDownload]
URLBase=http://127.0.0.1:$port/
INI
cli=$(pwd)/build/bin/centralvelor-cli

declare -A best best_cpu
for ((r = 1; r <= rounds; r++)); do
  for t in curl-bsdtar ours; do
    rm -rf "$main" && mkdir -p "$main"
    sync
    if [ $t = ours ]; then
      /usr/bin/time -f "%e %U %S" -o "$work/time" \
        bash -c "cd '$run_dir' && '$cli' atualizar >'$work/log-ours'"
    else
      /usr/bin/time -f "%e %U %S" -o "$work/time" bash -c "mkdir -p '$main/Downloads' '$system' &&
        curl -sf -o '$main/Downloads/Motoris.zip' '$url' &&
        bsdtar -xf '$main/Downloads/Motoris.zip' -C '$system' && sync -f '$system'"
    fi
    read -r secs user sys <"$work/time"
    cpu=$(awk "BEGIN{print $user + $sys}")
    if [ -z "${best[$t]:-}" ] || awk "BEGIN{exit !($secs < ${best[$t]})}"; then best[$t]=$secs; fi
    if [ -z "${best_cpu[$t]:-}" ] || awk "BEGIN{exit !($cpu < ${best_cpu[$t]})}"; then best_cpu[$t]=$cpu; fi
  done
done
grep -q "Sistema Atualizado com Sucesso." "$work/log-ours" || { echo "ours: não instalou" >&2; exit 1; }
# The last run was ours: the installation holds exactly the archive's files.
mkdir -p "$work/esperado" && rm -rf "$work/esperado"/* && bsdtar -xf "$archive" -C "$work/esperado"
diff -r "$system" "$work/esperado" >/dev/null && echo "instalação: idêntica à do bsdtar"
echo "primeira instalação por HTTP (nginx): $(unzip -Z1 "$archive" | wc -l) entradas, $(du -m "$archive" | cut -f1) MB compactado (melhor de $rounds rodadas)"
printf '%-12s %10s %10s %16s\n' ferramenta "tempo (s)" "cpu (s)" "vs curl+bsdtar"
for t in ours curl-bsdtar; do
  printf '%-12s %10s %10s %16.2f\n' "$t" "${best[$t]}" "${best_cpu[$t]}" \
    "$(awk "BEGIN{print ${best[$t]}/${best[curl-bsdtar]}}")"
done
echo "(curl-bsdtar: curl, bsdtar -xf e sync -f da pasta; cpu: usuário + sistema, com os filhos)"
[ -z "${BENCH_ROWS:-}" ] ||
  printf 'primeira instalação por HTTP, 3.000 entradas / 120 MB|%s s|curl + bsdtar -xf + sync -f|%s s|%s|≤ 1.0\n' \
    "${best[ours]}" "${best[curl-bsdtar]}" \
    "$(awk "BEGIN{printf \"%.2f\", ${best[ours]}/${best[curl-bsdtar]}}")" >>"$BENCH_ROWS"

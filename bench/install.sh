#!/usr/bin/env bash
# An application update as a customer runs it: `centralvelor-cli atualizar` fetches the
# application's archive (3,000 entries, 60 MB unpacked) over HTTP from the test server and
# installs it over an installation that already has the same files, against `curl` fetching
# the same address and `bsdtar -xf` extracting it over the same installation. The
# installation is copied in place before each run, outside the timing.
# Usage: bench/install.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
. bench/lib.sh
bench_build centralvelor-cli

work=$(pwd)/build/bench-data/install
root=$work/root
archive=$root/downloads/Atualizacoes/Sistemas/Motoris.zip
if [ ! -f "$archive" ]; then
  mkdir -p "$(dirname "$archive")"
  /usr/bin/python3 bench/make_archive.py "$archive.tmp" 3000 60 && mv "$archive.tmp" "$archive"
fi
installed=$work/instalado
if [ ! -d "$installed" ]; then
  mkdir -p "$installed.tmp" && bsdtar -xf "$archive" -C "$installed.tmp" && mv "$installed.tmp" "$installed"
fi
cat "$archive" >/dev/null # in the page cache for both alike

rm -rf "$work/http-state"
http_test_server "$root" "$work/http-state"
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

declare -A best
for ((r = 1; r <= rounds; r++)); do
  for t in curl-bsdtar ours; do
    rm -rf "$main" && mkdir -p "$main" && cp -a "$installed" "$system"
    sync
    t0=$(date +%s.%N)
    if [ $t = ours ]; then
      (cd "$run_dir" && "$cli" atualizar >"$work/log-ours")
    else
      mkdir -p "$main/Downloads"
      curl -sf -o "$main/Downloads/Motoris.zip" "$url" && bsdtar -xf "$main/Downloads/Motoris.zip" -C "$system"
    fi
    t1=$(date +%s.%N)
    secs=$(awk "BEGIN{printf \"%.3f\", $t1 - $t0}")
    if [ -z "${best[$t]:-}" ] || awk "BEGIN{exit !($secs < ${best[$t]})}"; then best[$t]=$secs; fi
  done
done
grep -q "Sistema Atualizado com Sucesso." "$work/log-ours" || { echo "ours: não atualizou" >&2; exit 1; }
# The last run was ours: the installation holds exactly the archive's files.
diff -r "$system" "$installed" >/dev/null && echo "instalação: idêntica à do bsdtar"
echo "atualização por HTTP: $(unzip -Z1 "$archive" | wc -l) entradas, $(du -m "$archive" | cut -f1) MB, sobre os mesmos arquivos (melhor de $rounds rodadas)"
printf '%-12s %10s %12s\n' ferramenta "tempo (s)" "vs curl+bsdtar"
for t in ours curl-bsdtar; do
  printf '%-12s %10s %12.2f\n' "$t" "${best[$t]}" "$(awk "BEGIN{print ${best[$t]}/${best[curl-bsdtar]}}")"
done
[ -z "${BENCH_ROWS:-}" ] ||
  printf 'atualização do aplicativo por HTTP, 3.000 entradas sobre os mesmos arquivos|%s s|curl + bsdtar -xf|%s s|%s|≤ 1.0\n' \
    "${best[ours]}" "${best[curl-bsdtar]}" \
    "$(awk "BEGIN{printf \"%.2f\", ${best[ours]}/${best[curl-bsdtar]}}")" >>"$BENCH_ROWS"

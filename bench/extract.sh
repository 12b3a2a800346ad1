#!/usr/bin/env bash
# Times the extraction of the application archive against the tools a user would pick
# instead (unzip, bsdtar), on the same generated archive, and prints time, peak memory and
# the ratio to bsdtar of each. Usage: bench/extract.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
bash scripts/setup
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCV_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target bench_extract >/dev/null

work=build/bench-data
mkdir -p "$work"
archive=$work/sistema.zip
if [ ! -f "$archive" ]; then
  echo "gerando $archive ..."
  /usr/bin/python3 bench/make_archive.py "$archive" 5000 200
fi
entries=$(unzip -Z1 "$archive" | wc -l)
bytes=$(unzip -Zt "$archive" | awk '{print $3}')
echo "arquivo: $(du -m "$archive" | cut -f1) MB compactado, $((bytes / 1048576)) MB em $entries entradas"
cat "$archive" >/dev/null # in the page cache for every tool alike

declare -A best_time best_mem best_cpu
tools=(ours bsdtar unzip)
command_of() { # tool dest [archive] -> cmd[]
  local from=${3:-$archive}
  case $1 in
    ours) cmd=(build/bin/bench_extract "$from" "$2") ;;
    bsdtar) cmd=(bsdtar -xf "$from" -C "$2") ;;
    unzip) cmd=(unzip -o -q "$from" -d "$2") ;;
  esac
}
for ((r = 1; r <= rounds; r++)); do
  for t in "${tools[@]}"; do
    dest=$work/out-$t
    rm -rf "$dest" && mkdir -p "$dest"
    sync
    command_of "$t" "$dest"
    /usr/bin/time -f "%e %M %U %S" -o "$work/time-$t" "${cmd[@]}"
    read -r secs kb user sys <"$work/time-$t"
    cpu=$(awk "BEGIN{print $user + $sys}")
    if [ -z "${best_cpu[$t]:-}" ] || awk "BEGIN{exit !($cpu < ${best_cpu[$t]})}"; then
      best_cpu[$t]=$cpu
    fi
    if [ -z "${best_time[$t]:-}" ] || awk "BEGIN{exit !($secs < ${best_time[$t]})}"; then
      best_time[$t]=$secs
    fi
    if [ -z "${best_mem[$t]:-}" ] || [ "$kb" -gt "${best_mem[$t]}" ]; then best_mem[$t]=$kb; fi
  done
done
# The same tree out of every tool.
diff -r "$work/out-ours" "$work/out-bsdtar" >/dev/null && echo "conteúdo: idêntico ao do bsdtar"
printf '%-8s %10s %10s %14s %12s\n' ferramenta "tempo (s)" "cpu (s)" "memória (MB)" "vs bsdtar"
for t in "${tools[@]}"; do
  printf '%-8s %10s %10s %14.1f %12.2f\n' "$t" "${best_time[$t]}" "${best_cpu[$t]}" \
    "$(awk "BEGIN{print ${best_mem[$t]}/1024}")" \
    "$(awk "BEGIN{print ${best_time[$t]}/${best_time[bsdtar]}}")"
done
echo "(melhor de $rounds rodadas; cpu: usuário + sistema; memória: pico do conjunto residente,"
echo " o maior das rodadas; a razão compara o tempo decorrido)"
[ -z "${BENCH_ROWS:-}" ] || for t in bsdtar unzip; do
  printf 'extração, 5.000 entradas / 200 MB|%s s (%s MB)|%s|%s s (%s MB)|%s|\n' \
    "${best_time[ours]}" "$(awk "BEGIN{printf \"%.1f\", ${best_mem[ours]}/1024}")" "$t" \
    "${best_time[$t]}" "$(awk "BEGIN{printf \"%.1f\", ${best_mem[$t]}/1024}")" \
    "$(awk "BEGIN{printf \"%.2f\", ${best_time[ours]}/${best_time[$t]}}")" >>"$BENCH_ROWS"
done

# What every update does: the same archive of 3,000 files over an existing installation of
# them (ours moves each replaced file aside in its all-or-nothing commit; bsdtar overwrites).
# The installation is copied in place before each run, outside the timing.
update=$work/atualizacao.zip
[ -f "$update" ] || /usr/bin/python3 bench/make_archive.py "$update" 3000 60
installed=$work/instalado
if [ ! -d "$installed" ]; then
  mkdir -p "$installed.tmp" && bsdtar -xf "$update" -C "$installed.tmp" && mv "$installed.tmp" "$installed"
fi
cat "$update" >/dev/null
declare -A upd_time upd_cpu
for ((r = 1; r <= rounds; r++)); do
  for t in ours bsdtar; do
    dest=$work/sobre-$t
    rm -rf "$dest" && cp -a "$installed" "$dest"
    sync
    command_of "$t" "$dest" "$update"
    /usr/bin/time -f "%e %U %S" -o "$work/time-$t" "${cmd[@]}"
    read -r secs user sys <"$work/time-$t"
    cpu=$(awk "BEGIN{print $user + $sys}")
    if [ -z "${upd_time[$t]:-}" ] || awk "BEGIN{exit !($secs < ${upd_time[$t]})}"; then
      upd_time[$t]=$secs
    fi
    if [ -z "${upd_cpu[$t]:-}" ] || awk "BEGIN{exit !($cpu < ${upd_cpu[$t]})}"; then
      upd_cpu[$t]=$cpu
    fi
  done
done
diff -r "$work/sobre-ours" "$work/sobre-bsdtar" >/dev/null && echo "atualização: idêntica à do bsdtar"
echo "atualização: $(unzip -Z1 "$update" | wc -l) entradas sobre uma instalação com os mesmos arquivos"
printf '%-8s %10s %10s %12s\n' ferramenta "tempo (s)" "cpu (s)" "vs bsdtar"
for t in ours bsdtar; do
  printf '%-8s %10s %10s %12.2f\n' "$t" "${upd_time[$t]}" "${upd_cpu[$t]}" \
    "$(awk "BEGIN{print ${upd_time[$t]}/${upd_time[bsdtar]}}")"
done
[ -z "${BENCH_ROWS:-}" ] ||
  printf 'atualização, 3.000 entradas sobre os mesmos arquivos|%s s|bsdtar|%s s|%s|≤ 1.0\n' \
    "${upd_time[ours]}" "${upd_time[bsdtar]}" \
    "$(awk "BEGIN{printf \"%.2f\", ${upd_time[ours]}/${upd_time[bsdtar]}}")" >>"$BENCH_ROWS"

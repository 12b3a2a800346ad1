#!/usr/bin/env bash
# The window's overhead: a batch download of 20,000 entries ("ACBe NF-e" over HTTP from the
# test server) through the real window offscreen against the same through the CLI.
# The entries are served by nginx, so that the runs are bound by our own work: the Python
# test server (BENCH_HTTP=python) spreads the same run over 9 to 13 s, which hides the
# window's share and turns the verdict from run to run.
# Usage: bench/window_overhead.sh [ENTRIES] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
entries=${1:-20000}
rounds=${2:-2}
. bench/lib.sh
bench_build bench_window_overhead centralvelor-cli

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
rm -rf "$state"
if [ "${BENCH_HTTP:-nginx}" = nginx ]; then
  nginx_server "$root" "$state"
else
  http_test_server "$root" "$state"
fi

# The run's own folder in memory where the machine has one: the window and the CLI write the
# same 20,000 files there, and on this machine's disk each run's deletion of the last run's
# files alone moves by 0.2 s (the file system discards each file's blocks as it goes), more
# than the window's whole share.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  run_dir=/dev/shm/centralvelor-bench-window
else
  run_dir=$work/run
fi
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

# Rounds interleaved, the order turned each round so that none of the three always runs
# right after another; each run's wall and CPU seconds (the CLI's from the whole process, the
# window's from the click to the end).
declare -A walls cpus
run_one() { # tool -> "wall cpu"
  case $1 in
    cli)
      (cd "$run_dir" && /usr/bin/time -f "%e %U %S" -o "$work/time-cli" "$cli" acbr-nfe >/dev/null) || true
      awk '{printf "%.3f %.3f\n", $1, $2 + $3}' "$work/time-cli"
      ;;
    janela) build/bin/bench_window_overhead "$run_dir" ;;
    sem-diario) build/bin/bench_window_overhead "$run_dir" --sem-diario ;;
  esac
}
tools=(cli janela sem-diario)
# One round untimed first: the first runs after a pause are the slowest, whichever comes first.
for t in "${tools[@]}"; do run_one "$t" >/dev/null; done
for ((r = 0; r < rounds; r++)); do
  for ((k = 0; k < 3; k++)); do
    t=${tools[$(((r + k) % 3))]}
    read -r wall cpu < <(run_one "$t")
    walls[$t]="${walls[$t]:-} $wall"
    cpus[$t]="${cpus[$t]:-} $cpu"
  done
done
best() { tr ' ' '\n' <<<"$1" | grep . | sort -g | head -1; }
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{v[NR]=$1} END{printf "%.3f", NR % 2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.3f", a / b}'; }
# The median of the rounds' own ratios: the three runs of a round follow one another, so a
# machine that speeds up or slows down over the series moves both sides of each ratio alike,
# where it can give the best of one side and not of the other.
paired() { # ours theirs
  paste <(tr ' ' '\n' <<<"${walls[$1]}" | grep .) <(tr ' ' '\n' <<<"${walls[$2]}" | grep .) |
    awk '{printf "%.6f\n", $1 / $2}' | tr '\n' ' ' | { read -r r; median "$r"; }
}
got=$(find "$run_dir/VELORSYSTEMS/Schemas/ACBrNFe" -type f | wc -l)
echo "entradas: $entries (baixadas na última rodada: $got); $rounds rodadas intercaladas"
printf '%-11s %10s %10s %10s %10s\n' "" "melhor (s)" "mediana" "cpu melhor" "cpu mediana"
for t in "${tools[@]}"; do
  printf '%-11s %10s %10s %10s %10s\n' "$t" "$(best "${walls[$t]}")" "$(median "${walls[$t]}")" \
    "$(best "${cpus[$t]}")" "$(median "${cpus[$t]}")"
done
for t in "${tools[@]}"; do printf '%-11s rodadas (s):%s\n' "$t" "${walls[$t]}"; done
for pair in "janela cli 1.05" "janela sem-diario 1.05"; do
  read -r a b goal <<<"$pair"
  printf '%s / %s: melhor %s, mediana %s, por rodada %s; cpu: melhor %s, mediana %s (meta: até %s)\n' \
    "$a" "$b" "$(ratio "$(best "${walls[$a]}")" "$(best "${walls[$b]}")")" \
    "$(ratio "$(median "${walls[$a]}")" "$(median "${walls[$b]}")")" "$(paired "$a" "$b")" \
    "$(ratio "$(best "${cpus[$a]}")" "$(best "${cpus[$b]}")")" \
    "$(ratio "$(median "${cpus[$a]}")" "$(median "${cpus[$b]}")")" "$goal"
done
echo "diário: $(du -h "$run_dir/VELORSYSTEMS/Logs" | tail -1 | cut -f1)"
if [ -n "${BENCH_ROWS:-}" ]; then
  row() { # label ours theirs theirs-label
    printf '%s|%s s (mediana %s)|%s|%s s (mediana %s)|%s (mediana %s, por rodada %s)|≤ 1.05\n' \
      "$1" "$(best "${walls[$2]}")" "$(median "${walls[$2]}")" "$4" "$(best "${walls[$3]}")" \
      "$(median "${walls[$3]}")" "$(ratio "$(best "${walls[$2]}")" "$(best "${walls[$3]}")")" \
      "$(ratio "$(median "${walls[$2]}")" "$(median "${walls[$3]}")")" "$(paired "$2" "$3")" \
      >>"$BENCH_ROWS"
  }
  row "janela vs CLI ($entries entradas)" janela cli CLI
  row "janela com diário ($entries entradas)" janela sem-diario "sem diário"
fi
[ "$run_dir" = "$work/run" ] || [ -n "${BENCH_KEEP:-}" ] || rm -rf "$run_dir"
exit 0

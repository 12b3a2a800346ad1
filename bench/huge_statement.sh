#!/usr/bin/env bash
# One huge generated statement: an update script whose first batch is a single INSERT of
# MEGABYTES MB on one line (it runs) and whose second is the same into a table that does not
# exist (it fails), applied through the real window offscreen and through the CLI. Prints how
# long each took, how long the window took to become usable after the operation ended, the
# peak memory, the longest log line, the CLI's output and the journal record's size.
# Measured, not asserted. Usage: bench/huge_statement.sh [MEGABYTES]
# BENCH_BUILD=build-test measures the test build's programs instead (no optimised build).
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes=${1:-20}
build=${BENCH_BUILD:-build}
. bench/lib.sh
[ "$build" != build ] || bench_build bench_huge_statement centralvelor-cli
cli=$(pwd)/$build/bin/centralvelor-cli
export ASAN_OPTIONS=detect_leaks=0

base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/cv-bench-huge.XXXXXX")
[ -n "${BENCH_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

entry=Atualizacao_Banco_Path_2025-02_28.sql
mkdir -p "$work/src" "$work/VELOR/Caudal"
printf '%s\r\n' "$entry" >"$work/src/ListaPaths2020.txt"
/usr/bin/python3 - "$work/src/$entry" "$megabytes" <<'PY'
import sys
path, size = sys.argv[1], int(sys.argv[2]) << 20
values, total, i = [], 0, 0
while total < size:
    v = f"({i},'Item {i}')"
    values.append(v)
    total += len(v) + 1
    i += 1
body = ",".join(values)
with open(path, "w", newline="") as f:
    f.write("INSERT INTO Itens (Id, Nome) VALUES " + body + "\r\nGO\r\n")
    f.write("INSERT INTO Inexistente (Id, Nome) VALUES " + body + "\r\n")
PY

fresh() {
    rm -f "$work/dados.db" "$work/dados.db.bloqueio"
    rm -rf "$work/VELOR/Logs" "$work/VELOR/Downloads"
    sqlite3 "$work/dados.db" "CREATE TABLE Rede (BuscaC VARCHAR(20), Tipo VARCHAR(40));
                              CREATE TABLE Itens (Id INTEGER, Nome VARCHAR(40));"
}
cat >"$work/VELOR/Caudal/Principal.xml" <<XML
<Principal><Dados><Servidores><Autenticacao><Tipo>0</Tipo></Autenticacao></Servidores>
<BancoDeDados>$work/dados.db</BancoDeDados></Dados><Locais/></Principal>
XML
cat >"$work/CentralVELOR.ini" <<INI
[TFrmPrincipal]
vPastaPrincipal_Text=$work/VELOR
vSistemaAtual_ItemIndex=2
[ConexaoODBC]
Driver=SQLite3
TempoComando=0
INI
journal_size() { du -b "$work"/VELOR/Logs/*.log | awk '{ s += $1 } END { printf "%.1f KB", s / 1024 }'; }

script_mb=$(du -b "$work/src/$entry" | awk '{ printf "%.1f", $1 / 1048576 }')
echo "script: $script_mb MB, two batches of one line each (the second fails)"

fresh
read -r op usable peak longest < <("$build/bin/bench_huge_statement" "$work" "$work/src")
echo "janela: operação $op s, utilizável $usable s depois, memória máxima $peak MB, linha mais longa do log $longest caracteres, diário $(journal_size)"

fresh
start=$(date +%s%N)
(cd "$work" && "$cli" banco-offline "$work/src" >"$work/cli.out" 2>"$work/cli.err") || true
end=$(date +%s%N)
echo "linha de comando: $(( (end - start) / 1000000 )) ms, saída $(du -b "$work/cli.out" | cut -f1) bytes + erros $(du -b "$work/cli.err" | cut -f1) bytes, diário $(journal_size)"
[ -z "${BENCH_ROWS:-}" ] ||
  echo "uma instrução de $script_mb MB: janela utilizável após o fim|$usable s|||||" >>"$BENCH_ROWS"

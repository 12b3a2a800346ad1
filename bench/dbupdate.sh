#!/usr/bin/env bash
# Applying one update script of 10,000 single-statement batches: centralvelor-cli
# banco-offline (our ODBC layer, SQLite ODBC driver) against unixODBC's isql feeding the
# same statements to the same kind of SQLite database through a DSN. Both databases live in
# a memory-backed folder, so the figure is the cost of the layers, not of the disk.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -x "$build/bin/centralvelor-cli" ] || {
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCV_TESTS=OFF >/dev/null
    cmake --build "$build" -j "$(nproc)" --target centralvelor-cli >/dev/null
}
cli=$(realpath "$build/bin/centralvelor-cli")
batches=${BATCHES:-10000}
rounds=${ROUNDS:-3}

base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/cv-bench-db.XXXXXX")
trap 'rm -rf "$work"' EXIT

entry=Atualizacao_Banco_Path_2025-01_31.sql
mkdir -p "$work/src" "$work/App"
printf '%s\r\n' "$entry" > "$work/src/ListaPaths2020.txt"
/usr/bin/python3 - "$work" "$batches" "$entry" <<'PY'
import sys
work, n, entry = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rows = [f"INSERT INTO Itens (Id, Nome, Valor) VALUES ({i}, 'Item {i}', {i}.25)" for i in range(n)]
with open(f"{work}/src/{entry}", "w", newline="") as f:
    f.write("".join(r + "\r\nGO\r\n" for r in rows))
with open(f"{work}/statements.sql", "w") as f:
    f.write("".join(r + "\n" for r in rows))
PY

# A fresh database with the register and the target table.
fresh() {
    rm -f "$1"
    sqlite3 "$1" "CREATE TABLE Rede (BuscaC VARCHAR(20), Tipo VARCHAR(40));
                  CREATE TABLE Itens (Id INTEGER, Nome VARCHAR(40), Valor REAL);"
}

now() { date +%s%N; }

ours() {
    local db=$work/ours.db
    fresh "$db"
    rm -rf "$work/VELOR"
    printf '[ConexaoODBC]\r\nDriver=SQLite3\r\n' > "$work/CentralVELOR.ini"
    cat > "$work/App/Principal.xml" <<XML
<Principal><Dados><Servidores><Autenticacao><Tipo>0</Tipo></Autenticacao></Servidores>
<BancoDeDados>$db</BancoDeDados></Dados><Locais/></Principal>
XML
    local start end
    start=$(now)
    (cd "$work" && "$cli" --pasta-principal "$work/VELOR" --nomeada --pasta-inicio "$work/App" \
        banco-offline "$work/src" > "$work/ours.out")
    end=$(now)
    local rows
    rows=$(sqlite3 "$db" "SELECT count(*) FROM Itens")
    [ "$rows" = "$batches" ] || { echo "ours: $rows rows" >&2; exit 1; }
    echo $(( (end - start) / 1000000 ))
}

isql_run() {
    local db=$work/isql.db
    fresh "$db"
    printf '[bench]\nDriver=SQLite3\nDatabase=%s\n' "$db" > "$work/odbc.ini"
    local start end
    start=$(now)
    ODBCINI=$work/odbc.ini isql -b bench < "$work/statements.sql" > "$work/isql.out"
    end=$(now)
    local rows
    rows=$(sqlite3 "$db" "SELECT count(*) FROM Itens")
    [ "$rows" = "$batches" ] || { echo "isql: $rows rows" >&2; exit 1; }
    echo $(( (end - start) / 1000000 ))
}

best_ours=
best_isql=
for _ in $(seq "$rounds"); do
    o=$(ours)
    i=$(isql_run)
    [ -z "$best_ours" ] || [ "$o" -lt "$best_ours" ] && best_ours=$o
    [ -z "$best_isql" ] || [ "$i" -lt "$best_isql" ] && best_isql=$i
done
ratio=$(awk -v a="$best_ours" -v b="$best_isql" 'BEGIN { printf "%.2f", a / b }')
printf 'dbupdate: %d batches  centralvelor-cli %d ms  isql %d ms  ratio %sx (target <= 1.2x)\n' \
    "$batches" "$best_ours" "$best_isql" "$ratio"
[ -z "${BENCH_ROWS:-}" ] ||
  echo "script de $batches lotes (SQLite)|$best_ours ms|isql|$best_isql ms|$ratio|" >>"$BENCH_ROWS"

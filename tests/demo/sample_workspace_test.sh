#!/usr/bin/env bash
# Builds the sample workspace of `make run` in a temporary folder and runs every operation
# once through the CLI against its servers, so the sample never rots.
# Usage: sample_workspace_test.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/run.log
CV_DEMO_DIR=$work/demo CV_DEMO_HEADLESS=1 bash "$root/scripts/demo/run" "$1" >"$log" 2>&1
status=$?
failures=0
fail() { echo "FALHOU: $*"; failures=$((failures + 1)); }
[ $status -eq 0 ] || fail "o roteiro terminou com $status"

# Expected exit status of each operation, by server: the first online update applies the
# scripts (one batch fails on purpose); the ASX registration cannot run on this system.
expect() { # server operation status
  grep -q -x "=== servidor $1: $2 ===" "$log" || { fail "$2 no servidor $1 não rodou"; return; }
  got=$(sed -n "/^=== servidor $1: $2 ===\$/,/^=== situação/p" "$log" | tail -1)
  [ "$got" = "=== situação: $3 ===" ] || fail "$2 no servidor $1: esperado $3, veio '${got}'"
}
for server in 0 1 2; do
  online=0
  [ $server -eq 0 ] && online=1
  expect $server banco-online $online
  expect $server banco-offline 0
  expect $server atualizar 0
  expect $server asx-nfe 1
  expect $server acbr-nfe 0
  expect $server acbr-nfse 0
  expect $server acbr-mdfe 1 # one sample file changed after the tree was signed
  expect $server auxiliares 0
done
for line in "Falha #001: INSERT INTO TabelaQueNaoExiste (Codigo) VALUES (1)" \
  "Ignorando Atualizacao_Demo_Banco_2024_03_05.sql" "Sistema Atualizado com Sucesso." \
  "Pacotes Auxiliares Atualizados com Sucesso." "Banco de Dados Atualizado com Sucesso."; do
  grep -q -F -x -- "$line" "$log" || fail "falta a linha: $line"
done
# Each message stays whole, on a line of its own, inside the block of the run that wrote it;
# nothing of the session bus shows.
misplaced=$(awk '/^=== servidor /{inside=1} /^=== situação/{inside=0}
  /^(Aviso|Informação|Erro): / && !inside {print "fora de uma execução: " $0}
  /.(Aviso|Informação): / {print "no meio de uma linha: " $0}
  /Failed to set fd limit/ {print "mensagem do barramento: " $0}' "$log")
[ -z "$misplaced" ] || fail "$misplaced"
for folder in downloads/ downloads/Atualizacoes/Sistemas/ downloads/Atualizacoes/Paths/ \
  downloads/ACBrMDFe/; do
  grep -q -F -- "Manifesto assinado conferido: $folder (chave " "$log" ||
    fail "a pasta $folder não foi conferida"
done
[ -x "$work/demo/VELORSYSTEMS/Balcona/Balcona.exe" ] || fail "o aplicativo não foi instalado"
ls "$work/demo/Area de Trabalho/"*.desktop >/dev/null 2>&1 || fail "o atalho não ficou em demo/"

if [ $failures -gt 0 ]; then
  echo "--- saída do roteiro ---"
  cat "$log"
  echo "0 passed, $failures failed"
  exit 1
fi
echo "1 passed, 0 failed"

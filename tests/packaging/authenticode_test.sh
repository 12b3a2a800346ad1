#!/usr/bin/env bash
# Authenticode signatures as `make windows` makes them (scripts/windows-sign), with a
# throwaway maker made by openssl for this run: an authority, a code-signing certificate in a
# PKCS#12 file whose password is in a file, and a time-stamp server on 127.0.0.1.
# `osslsigncode verify` must accept the signed programs and installer against that authority
# and refuse a program changed after signing; a signed release (scripts/windows-package)
# leaves no PE file unsigned, in its folder, its zip or what its installer installs.
# Usage: authenticode_test.sh [BUILD_WIN]   (after make windows; wine64 in its environment)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build-win}" && pwd)
name=$(sed -n 's/^CV_PACKAGE_NAME:INTERNAL=//p' "$build/CMakeCache.txt")
folder=$build/$name
work=$(mktemp -d)
server=
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
# check WHAT COMMAND...: one case; the command's output is shown when it fails.
check() {
  local what=$1
  shift
  if "$@" >"$work/saida" 2>&1; then
    echo "[ ok ] $what"
    passed=$((passed + 1))
  else
    echo "[FALHOU] $what"
    sed 's/^/    /' "$work/saida" | tail -30
    failed=$((failed + 1))
  fi
}
refused() { ! "$@"; }
verify() { osslsigncode verify -CAfile "$work/ca.pem" -TSA-CAfile "$work/ca.pem" -in "$1"; }
# The signature is SHA-256 and carries an RFC 3161 time stamp (the unsigned attribute
# 1.3.6.1.4.1.311.3.3.1 that Windows reads) exactly when one was asked for.
signature_is() {
  local file=$1 stamp=$2
  verify "$file" >"$work/verificacao" || return 1
  grep -q 'Message digest algorithm *: SHA256' "$work/verificacao" || { echo "sem SHA-256"; return 1; }
  rm -f "$work/assinatura.pem"
  osslsigncode extract-signature -pem -in "$file" -out "$work/assinatura.pem" >/dev/null || return 1
  openssl pkcs7 -print -in "$work/assinatura.pem" >"$work/assinatura.txt" || return 1
  if grep -q '1\.3\.6\.1\.4\.1\.311\.3\.3\.1' "$work/assinatura.txt"; then
    [ "$stamp" = com ] || { echo "carimbo de tempo inesperado"; return 1; }
  else
    [ "$stamp" = sem ] || { echo "sem carimbo de tempo"; return 1; }
  fi
}
# sign STAMP_URL FILE...: as make windows signs (no time stamp with an empty URL).
sign() {
  CV_SIGN_PFX=$work/maker.pfx CV_SIGN_PASSWORD_FILE=$work/senha CV_SIGN_TIMESTAMP_URL=$1 \
    bash "$root/scripts/windows-sign" "${@:2}"
}
# One byte of the middle of a file inverted.
tamper() {
  local file=$1 offset byte
  offset=$(($(stat -c %s "$file") / 2))
  byte=$(od -An -tu1 -j "$offset" -N1 "$file" | tr -d ' ')
  printf "\\$(printf %03o $((255 - byte)))" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
}

# The throwaway authority, the maker's code-signing certificate and the time-stamp server's.
make_certificates() {
  cd "$work" || return 1
  openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
    -subj "/CN=Autoridade de teste" -addext basicConstraints=critical,CA:true \
    -addext keyUsage=critical,keyCertSign,cRLSign || return 1
  local who usage
  for who in maker tsa; do
    usage=codeSigning
    [ "$who" = tsa ] && usage=critical,timeStamping
    openssl req -newkey rsa:2048 -nodes -keyout "$who.key" -out "$who.csr" \
      -subj "/CN=VELOR SYSTEMS teste $who" || return 1
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=%s\n' \
      "$usage" >"$who.ext"
    openssl x509 -req -in "$who.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
      -out "$who.pem" -extfile "$who.ext" || return 1
  done
  printf 'senha de teste\n' >senha
  openssl pkcs12 -export -inkey maker.key -in maker.pem -certfile ca.pem -out maker.pfx \
    -passout file:senha || return 1
  printf '[ tsa ]\ndefault_tsa = teste\n[ teste ]\nserial = ./tsa.serial\nsigner_digest = sha256\n%s\n' \
    'default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256' >tsa.cnf
  echo 01 >tsa.serial
}

start_timestamp_server() {
  /usr/bin/python3 "$root/tests/packaging/timestamp_server.py" "$work" >"$work/porta" 2>"$work/tsa.log" &
  server=$!
  for _ in $(seq 100); do
    [ -s "$work/porta" ] && return 0
    sleep 0.1
  done
  return 1
}

(make_certificates) >"$work/certificados.log" 2>&1 || {
  cat "$work/certificados.log"
  echo "[FALHOU] certificados de teste"
  exit 1
}
start_timestamp_server || { echo "[FALHOU] servidor de carimbo de tempo"; exit 1; }
stamp_url=http://127.0.0.1:$(cat "$work/porta")/

# Copies without a signature: make windows may have signed the build with the maker's own.
unsigned_copy() {
  osslsigncode remove-signature -in "$1" -out "$2" >/dev/null 2>&1 || cp "$1" "$2"
}
mkdir -p "$work/sem" "$work/com" "$work/original"
for file in "$folder/CentralVELOR.exe" "$folder/centralvelor-cli.exe" "$build/$name.msi"; do
  unsigned_copy "$file" "$work/original/$(basename "$file")"
  cp "$work/original/$(basename "$file")" "$work/sem/"
  cp "$work/original/$(basename "$file")" "$work/com/"
done

check "um programa sem assinatura é recusado" refused verify "$work/sem/centralvelor-cli.exe"
check "assina os dois programas e o instalador sem carimbo de tempo" \
  sign "" "$work/sem/CentralVELOR.exe" "$work/sem/centralvelor-cli.exe" "$work/sem/$name.msi"
check "assina com carimbo de tempo de CV_SIGN_TIMESTAMP_URL" \
  sign "$stamp_url" "$work/com/CentralVELOR.exe" "$work/com/centralvelor-cli.exe" "$work/com/$name.msi"
for stamp in sem com; do
  for file in CentralVELOR.exe centralvelor-cli.exe "$name.msi"; do
    check "verify aceita $file ($stamp carimbo de tempo)" verify "$work/$stamp/$file"
    check "$file: SHA-256, $stamp carimbo de tempo" signature_is "$work/$stamp/$file" "$stamp"
  done
done

cp "$work/com/centralvelor-cli.exe" "$work/alterado.exe"
tamper "$work/alterado.exe"
check "verify recusa um programa alterado depois de assinado" refused verify "$work/alterado.exe"
# An installer edited as a table editor would: one property changed.
cp "$work/com/$name.msi" "$work/alterado.msi"
msibuild "$work/alterado.msi" -q "UPDATE Property SET Value='2' WHERE Property='ARPNOMODIFY'"
check "verify recusa um instalador alterado depois de assinado" refused verify "$work/alterado.msi"

# A wrong password signs nothing and leaves the file as it was.
cp "$work/original/centralvelor-cli.exe" "$work/senha-errada.exe"
printf 'outra senha\n' >"$work/outra-senha"
check "com a senha errada não assina e deixa o programa como estava" bash -c "
  ! CV_SIGN_PFX='$work/maker.pfx' CV_SIGN_PASSWORD_FILE='$work/outra-senha' \
    bash '$root/scripts/windows-sign' '$work/senha-errada.exe' &&
  cmp '$work/original/centralvelor-cli.exe' '$work/senha-errada.exe' &&
  [ ! -e '$work/senha-errada.exe.assinado' ]"

# Half of the signing settings is refused before anything is built.
check "CV_SIGN_PFX sem CV_SIGN_PASSWORD_FILE é recusado" bash -c "
  ! CV_SIGN_PFX='$work/maker.pfx' BUILD_WIN='$work/nada' bash '$root/scripts/windows' >'$work/meia' 2>&1 &&
  grep -q 'CV_SIGN_PASSWORD_FILE' '$work/meia' && [ ! -e '$work/nada' ]"

# The PE files (programs, DLLs, plugins) below a folder, by their "MZ", one a line.
pe_files() {
  find "$1" -type f -print0 | LC_ALL=C sort -z | while IFS= read -r -d '' file; do
    [ "$(head -c 2 "$file")" = MZ ] && printf '%s\n' "${file#"$1"/}"
  done
}
# every_pe_verifies FOLDER: each PE file of it verifies, and it has as many as the build's.
every_pe_verifies() {
  local count=0 file
  while IFS= read -r file; do
    verify "$1/$file" >"$work/verificacao" 2>&1 || { echo "não assinado ou inválido: $file"; return 1; }
    count=$((count + 1))
  done < <(pe_files "$1")
  echo "$count arquivos PE conferidos"
  [ "$count" -eq "$(pe_files "$folder" | wc -l)" ] && [ "$count" -gt 2 ]
}

# The release as make windows lays it out with a certificate: every program, DLL and plugin
# signed before the zip and the installer are made from them.
release=$work/versao
check "empacota a versão assinando tudo" env CV_SIGN_PFX="$work/maker.pfx" \
  CV_SIGN_PASSWORD_FILE="$work/senha" CV_SIGN_TIMESTAMP_URL="$stamp_url" \
  bash "$root/scripts/windows-package" "$build" "$release"
check "todo arquivo PE da pasta do cliente é assinado" every_pe_verifies "$release/$name"
mkdir -p "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$release/$name.zip")
check "todo arquivo PE do zip é assinado" every_pe_verifies "$work/zip/$name"
check "verify aceita o instalador da versão" verify "$release/$name.msi"
if command -v wine64 >/dev/null && [ -n "${WINEPREFIX:-}" ]; then
  msi=$(printf 'Z:%s' "$release/$name.msi" | tr / '\\')
  installed="$WINEPREFIX/drive_c/Program Files/VELOR SYSTEMS/Central de Atualizações"
  wine64 msiexec /x "$msi" /qn >/dev/null 2>&1
  check "o instalador assinado instala" wine64 msiexec /i "$msi" /qn
  check "todo arquivo PE instalado é assinado" every_pe_verifies "$installed"
  check "o instalador assinado remove" wine64 msiexec /x "$msi" /qn
fi

# A signed program still starts (its PE headers stay sound) where its DLLs are.
if command -v wine64 >/dev/null; then
  cp -r "$folder" "$work/pasta"
  cp "$work/com/centralvelor-cli.exe" "$work/pasta/"
  check "o programa assinado roda" bash -c "wine64 '$work/pasta/centralvelor-cli.exe' --help >'$work/ajuda' && grep -q centralvelor-cli '$work/ajuda'"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

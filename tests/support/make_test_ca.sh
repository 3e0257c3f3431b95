#!/usr/bin/env bash
# Makes a throw-away certificate authority and one server certificate signed by it, for local
# HTTPS servers in tests:  make_test_ca.sh DIR HOST...
# DIR gets ca.pem (to trust), server.pem and server.key (for the server). The certificate names
# every HOST, localhost and 127.0.0.1, and is valid for two days.
set -euo pipefail
dir=$1
shift
mkdir -p "$dir"
cd "$dir"
san="DNS:localhost,IP:127.0.0.1"
for host in "$@"; do san="$san,DNS:$host"; done
curve=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
openssl req -x509 "${curve[@]}" -keyout ca.key -out ca.pem -days 2 -subj "/CN=Oxle Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  2>/dev/null
openssl req "${curve[@]}" -keyout server.key -out server.csr -subj "/CN=${1:-localhost}" 2>/dev/null
printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nkeyUsage=digitalSignature\n' \
  "$san" > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 \
  -extfile server.ext 2>/dev/null
rm -f server.csr server.ext ca.srl ca.key

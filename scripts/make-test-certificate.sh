#!/usr/bin/env bash
# make-test-certificate.sh DIR: a throw-away certificate authority and a server certificate for
# 127.0.0.1 signed by it, for test servers: DIR/ca.pem, DIR/server.pem, DIR/server.key.
set -euo pipefail

if (($# != 1)); then
  echo "usage: make-test-certificate.sh DIR" >&2
  exit 2
fi
dir="$1"
mkdir -p "$dir"
cd "$dir"

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -subj "/CN=Varlo Test Authority" -keyout ca.key -out ca.pem 2>/dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -subj "/CN=127.0.0.1" -keyout server.key -out server.csr 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
  -extfile server.ext -out server.pem 2>/dev/null
rm -f server.csr server.ext ca.srl ca.key

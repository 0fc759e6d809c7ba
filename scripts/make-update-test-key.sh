#!/usr/bin/env bash
# make-update-test-key.sh DIR: the update signing key pair of test builds, made once (without a
# password) as DIR/minisign.key and DIR/minisign.pub; prints the public key file in base64, the
# form of the VARLO_UPDATE_PUBKEY build setting. The pair is kept so that the setting, and with it
# the build, stays the same from one run to the next.
set -euo pipefail

if (($# != 1)); then
  echo "usage: make-update-test-key.sh DIR" >&2
  exit 2
fi
dir="$1"
if [[ ! -f "$dir/minisign.key" || ! -f "$dir/minisign.pub" ]]; then
  mkdir -p "$dir"
  minisign -G -W -f -p "$dir/minisign.pub" -s "$dir/minisign.key" >/dev/null
fi
base64 -w0 "$dir/minisign.pub"

#!/usr/bin/env bash
# Builds the independent save-file writer against libmcrypt, OpenSSL and zlib and writes
# tests/fixtures/savedata_fixture.data with the build's default record password (or $1).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
pass="${1:-$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["playerdata"]["securityPass"])' "$root/content/settings.json")}"
out="$root/tests/fixtures/savedata_fixture.data"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cc -std=c11 -O2 -Wall -Wextra -o "$tmp/savefile_fixture" "$here/savefile_fixture.c" -lmcrypt -lcrypto -lz
"$tmp/savefile_fixture" "$out" "$pass"
echo "wrote $out"

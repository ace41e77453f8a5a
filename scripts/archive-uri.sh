#!/usr/bin/env bash
# Prints the Debian archive URI that this machine's apt already uses (its main archive,
# not the security one), read from its deb822 .sources files or from sources.list.
set -euo pipefail
uri=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' \
          /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' \
              /etc/apt/sources.list)
fi
[ -n "$uri" ] || { echo "no Debian archive found in /etc/apt's sources" >&2; exit 1; }
echo "$uri"

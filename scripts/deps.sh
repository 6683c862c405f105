#!/usr/bin/env bash
# Installs what building and testing tillprint needs, when it is missing.
# Usage: scripts/deps.sh [extra Debian packages...]
set -euo pipefail

# dpkg-dev: dpkg-shlibdeps, which finds the Debian package's library dependencies for cpack.
need=(cmake g++ make pkg-config libcups2-dev libgtest-dev libbenchmark-dev libpng-dev libjpeg-dev libexif-dev libpoppler-cpp-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core libqrencode-dev libzint-dev cups-ppdc libpappl-dev libavahi-client-dev libpam0g-dev dpkg-dev "$@")
missing=()
for pkg in "${need[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

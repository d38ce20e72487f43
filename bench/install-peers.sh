#!/usr/bin/env bash
# Installs the JSON libraries that bench/peers_bench.cpp measures beside this library, and
# Google Benchmark for bench/kexstats_bench.cpp (Debian packages; needs root).
set -euo pipefail
packages=(nlohmann-json3-dev rapidjson-dev libsimdjson-dev libbenchmark-dev)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ "${#missing[@]}" -eq 0 ]; then
  echo "peer packages already installed"
  exit 0
fi
sudo_prefix=()
[ "$(id -u)" -eq 0 ] || sudo_prefix=(sudo)
"${sudo_prefix[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo_prefix[@]}" apt-get install -y --no-install-recommends "${missing[@]}"

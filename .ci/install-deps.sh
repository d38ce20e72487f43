#!/usr/bin/env bash
# Installs the Debian packages that the build and tests need and a fresh machine may lack.
set -euo pipefail
needed=()
# chromium, chromium-driver and python3-selenium: the HTML report's tests load pages in a real browser.
# abigail-tools: abidw and abidiff, for the ABI check (.ci/abi-check.sh).
# nlohmann-json3-dev: the run records (JSON); tmux: review is tested on a terminal as a person has it.
# libtomlplusplus-dev: toml++, which reads the rules file (kexstats.toml) beside the baselines.
# zlib1g-dev: the tool packs the report page's trees with zlib.
# libgit2-dev: kexstats history and the report read the baselines' git history.
for package in cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev \
  libtomlplusplus-dev zlib1g-dev libgit2-dev valgrind locales python3 pkgconf chromium chromium-driver python3-selenium \
  abigail-tools tmux; do
  dpkg -s "$package" >/dev/null 2>&1 || needed+=("$package")
done
if [ "${#needed[@]}" -gt 0 ]; then
  echo "installing: ${needed[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${needed[@]}"
fi

#!/usr/bin/env bash
# Installs the Debian packages of deps/debian-packages.txt that are missing,
# then configures and builds the project into build/: everything, or only the
# targets named as arguments (scripts/run.sh builds the program alone).
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t wanted < <(sed -e 's/#.*//' deps/debian-packages.txt | awk 'NF {print $1}')
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi

BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
# Warnings are errors in build/ whichever script configures it: the flag is
# part of every compile command, so a test run (which must fail on a warning)
# and a run with the flag set otherwise would rebuild every unit in turn.
# TAVIMO_WERROR=OFF turns it off, at the price of that rebuild.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" -DTAVIMO_WERROR="${TAVIMO_WERROR:-ON}"
if (($#)); then
  cmake --build build -j "$(nproc)" --target "$@"
else
  cmake --build build -j "$(nproc)"
fi

#!/usr/bin/env bash
# Set up, build and start the program. Only the program and its default
# configuration are built; scripts/test.sh builds the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh tavimo
exec ./build/tavimo "$@"

#!/usr/bin/env bash
# Builds Tollgate and starts it. The dial-up service rasd starts on demand with a demo
# phone book the first time a program asks for it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DTOLLGATE_BUILD_TESTS=OFF -DTOLLGATE_BUILD_BENCH=OFF >/dev/null
cmake --build build --target tollgate rasd rasdial
exec build/bin/tollgate "$@"

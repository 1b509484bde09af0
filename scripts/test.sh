#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test (database tests against a
# throwaway PostgreSQL cluster that the tests start and remove themselves).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
build=${VARNEL_BUILD_DIR:-$root/build}
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"

#!/usr/bin/env bash
# Builds Varnel and runs every benchmark under bench/, printing their figures.
# Benchmarks that need a database get a throwaway PostgreSQL cluster (the one
# the tests use), removed again afterwards. Pass benchmark names to run only
# those (e.g. "bench_org_recode bench_tree_build").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh" >/dev/null
build=${VARNEL_BUILD_DIR:-$root/build}
state=$build/pgbench
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export VARNEL_TEST_PGENV=$state/env

all=(bench_structure_load bench_tree_build bench_information_list bench_org_recode bench_org_manage_open
     bench_member_manage_open bench_member_card bench_member_batch bench_workbook bench_package bench_network_soak bench_province_lists
     bench_general_search bench_stat_table bench_roster bench_exchange)
wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=("${all[@]}")

bash "$root/scripts/pg-test-cluster.sh" start "$state" "$build/tests/make_template_db" >/dev/null
trap 'bash "$root/scripts/pg-test-cluster.sh" stop "$state" >/dev/null' EXIT

for name in "${wanted[@]}"; do
  program=$(find "$build/bench" -type f -name "$name" -perm -u+x | head -n 1)
  if [ -z "$program" ]; then
    echo "no benchmark named $name" >&2
    exit 2
  fi
  echo "== $name"
  (cd "$build" && "$program")
  echo
done

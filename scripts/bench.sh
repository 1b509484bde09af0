#!/usr/bin/env bash
# Builds Varnel and runs every benchmark under bench/, printing their figures.
# Benchmarks that need a database get a throwaway PostgreSQL cluster (the one
# the tests use), removed again afterwards. The benchmarks measured at the
# size of a province (lists, statistics, rosters, exchange) share one
# province of 1,000,000 persons, generated once into the cluster. Pass
# benchmark names to run only those (e.g. "bench_org_recode bench_tree_build").
# VARNEL_BENCH_PERSONS and VARNEL_BENCH_ORGANIZATIONS make a smaller province
# to try changes on (e.g. 200000 and 4000; the ratios are what count).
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

# The province, when a benchmark that runs on it is wanted.
on_province=(bench_province_lists bench_stat_table bench_roster bench_exchange)
province=""
for name in "${wanted[@]}"; do
  for p in "${on_province[@]}"; do [ "$name" = "$p" ] && province=province; done
done
if [ -n "$province" ]; then
  # shellcheck disable=SC1090
  . "$VARNEL_TEST_PGENV"
  psql -q -h "$VARNEL_TEST_PGHOST" -p "$VARNEL_TEST_PGPORT" -U "$VARNEL_TEST_PGUSER" -d postgres \
    -c "CREATE DATABASE $province TEMPLATE $VARNEL_TEST_TEMPLATE" >/dev/null
  echo "== the province (bench_province_generate)"
  "$build/bench/data/bench_province_generate" --host "$VARNEL_TEST_PGHOST" --port "$VARNEL_TEST_PGPORT" \
    --user "$VARNEL_TEST_PGUSER" --database "$province" --persons "${VARNEL_BENCH_PERSONS:-1000000}" \
    --organizations "${VARNEL_BENCH_ORGANIZATIONS:-20000}" | tr '\r' '\n' | grep -v '^persons written' || true
  echo
fi

for name in "${wanted[@]}"; do
  program=$(find "$build/bench" -type f -name "$name" -perm -u+x | head -n 1)
  if [ -z "$program" ]; then
    echo "no benchmark named $name" >&2
    exit 2
  fi
  echo "== $name"
  args=()
  for p in "${on_province[@]}"; do [ "$name" = "$p" ] && args=(--database "$province"); done
  (cd "$build" && "$program" "${args[@]}")
  echo
done

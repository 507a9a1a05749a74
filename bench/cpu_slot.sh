#!/usr/bin/env bash
# Runs an engine on the first free set of processors of a pool, so that
# engines played at the same time never share processors (Vorn pins its
# main process and its children inside the set it is given).
#   bench/cpu_slot.sh POOL CPUS1 [CPUS2 ...] -- ENGINE [ARGS...]
# A set stays taken while the engine (or any child of it) keeps the lock
# file open.
set -u
pool=$1; shift
sets=()
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do sets+=("$1"); shift; done
shift
for i in "${!sets[@]}"; do
  lock=/tmp/vorn_cpu_slot_${pool}_$i.lock
  exec 9>"$lock"
  if flock -n 9; then
    exec taskset -c "${sets[$i]}" "$@"
  fi
  exec 9>&-
done
echo "cpu_slot: every set of pool $pool is taken" >&2
exit 1

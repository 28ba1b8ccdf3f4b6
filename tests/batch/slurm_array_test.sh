#!/usr/bin/env bash
# The Slurm job array on a real, if tiny, cluster: brings up MUNGE,
# slurmctld and slurmd on this machine with a private configuration (its own
# key, socket, ports and state under a temporary directory), submits the
# fixture corpus as a 4-task array through scripts/slurm/submit, lets the
# merge job run after it, and compares the merged table with one run's.
# Stops the daemons it started, whatever happens.
#
# usage: slurm_array_test.sh QUORVEL_BATCH SOURCE_DIR
# Exits 77 (skipped) where Slurm cannot run here: not root, packages missing
# (scripts/install-deps slurm installs them), or daemons that do not come up.
set -uo pipefail

batch=${1:?usage: $0 QUORVEL_BATCH SOURCE_DIR}
source_dir=${2:?usage: $0 QUORVEL_BATCH SOURCE_DIR}
fixture=$source_dir/tests/batch/fixture
readonly SKIP=77

skip() {
  echo "SKIPPED: $*"
  exit $SKIP
}
fail() {
  echo "FAILED: $*"
  exit 1
}

[ "$(id -u)" -eq 0 ] || skip "the daemons need root; run as root to test the job array"
for command in munged slurmctld slurmd sbatch scontrol sinfo squeue scancel; do
  command -v "$command" >/dev/null || skip "$command is missing (scripts/install-deps slurm installs slurm-wlm and munge)"
done

work=$(mktemp -d /tmp/quorvel-slurm.XXXXXX)
chmod 700 "$work"
started=()
stop_daemons() {
  local pid
  # Jobs still running (after a failure or a signal) would outlive slurmd in
  # their slurmstepd: cancel them on this private cluster first.
  if [ -n "${SLURM_CONF:-}" ] && squeue -h >/dev/null 2>&1; then
    scancel --user="$(id -un)" 2>/dev/null
    for _ in $(seq 50); do [ -z "$(squeue -h 2>/dev/null)" ] && break; sleep 0.2; done
  fi
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${started[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap stop_daemons EXIT
# A signal (ctest's timeout, ^C) ends the script through the EXIT trap too.
trap 'exit 1' HUP INT TERM

show_logs() {
  local log
  for log in "$work"/*.log "$work"/log/* "$work"/run/logs/*; do
    [ -f "$log" ] || continue
    echo "---- $log"
    tail -n 20 "$log"
  done
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 5))); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  return 1
}

# A TCP port nobody listens on, so that a real cluster's daemons, or another
# run of this test, are never disturbed.
free_port() {
  local port
  for _ in $(seq 100); do
    port=$((20000 + RANDOM % 20000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return 0; }
  done
  return 1
}

# ---- MUNGE, with its own key and socket
mkdir -p "$work/munge"
chmod 700 "$work/munge"
if command -v mungekey >/dev/null; then
  mungekey --create --keyfile="$work/munge/munge.key" >/dev/null 2>&1
else
  dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
fi
chmod 600 "$work/munge/munge.key"
socket=$work/munge/munge.socket
munged --foreground --force --key-file="$work/munge/munge.key" --socket="$socket" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/munged.log" --seed-file="$work/munge/seed" \
  >>"$work/munged.log" 2>&1 &
started+=($!)
wait_for 10 test -S "$socket" || { show_logs; skip "munged did not start"; }

# ---- slurmctld and slurmd, one node: this machine
node=$(hostname -s)
controller_port=$(free_port) || skip "no free port for slurmctld"
node_port=$(free_port) || skip "no free port for slurmd"
mkdir -p "$work/state" "$work/spool" "$work/log"
export SLURM_CONF=$work/slurm.conf
cat >"$SLURM_CONF" <<CONF
ClusterName=quorveltest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SwitchType=switch/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
NodeName=$node NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=quorvel Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
slurmctld -D -i -f "$SLURM_CONF" >>"$work/slurmctld.log" 2>&1 &
started+=($!)
slurmd -D -f "$SLURM_CONF" >>"$work/slurmd.log" 2>&1 &
started+=($!)
node_idle() { [ "$(sinfo -h -n "$node" -o %T 2>/dev/null)" = idle ]; }
wait_for 30 node_idle || { show_logs; skip "slurmctld and slurmd did not come up"; }

# ---- One run, then the array and its merge
for file in "$fixture"/*.txt; do
  [ "$(basename "$file")" = patterns.txt ] || echo "$file"
done >"$work/files.list"
export QUORVEL_BATCH=$batch
"$batch" --patterns "$fixture/patterns.txt" --files-from "$work/files.list" --mode tf-idf \
  --out "$work/single.csv" >/dev/null || fail "the single run failed"

submitted=$(bash "$source_dir/scripts/slurm/submit" --shards 4 --patterns "$fixture/patterns.txt" \
  --files-from "$work/files.list" --work "$work/run" --mode tf-idf --out "$work/array.csv") ||
  fail "submit failed: $submitted"
echo "$submitted"
merge_job=$(sed -n 's/.*merge: job \([0-9]*\).*/\1/p' <<<"$submitted")
[ -n "$merge_job" ] || fail "no merge job id in: $submitted"

job_state() { scontrol show job "$merge_job" -o 2>/dev/null | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p'; }
merge_done() { case $(job_state) in COMPLETED | FAILED | CANCELLED | TIMEOUT | NODE_FAIL | OUT_OF_MEMORY) return 0 ;; esac; return 1; }
wait_for 120 merge_done || { show_logs; fail "the merge job did not finish in 120 s (state $(job_state))"; }
[ "$(job_state)" = COMPLETED ] || { show_logs; fail "the merge job ended $(job_state)"; }

parts=("$work"/run/parts/part-*.json)
[ ${#parts[@]} -eq 4 ] || fail "expected 4 parts, found ${#parts[@]}"
cmp "$work/single.csv" "$work/array.csv" || { show_logs; fail "the merged table differs from the single run's"; }
echo "PASSED: 4-task array and merge wrote the single run's table"

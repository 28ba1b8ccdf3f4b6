#!/usr/bin/env bash
# One shard of a quorvel-batch search per array task. Each task writes
# PARTS_DIR/part-<task id>.json; merge.sbatch turns the parts into the table.
#
#   sbatch --array=0-3 shard.sbatch PATTERNS FILE_LIST PARTS_DIR [--encoding ANSI] [--case]
#
# --array=0-(N-1) and --array=1-N both work: quorvel-batch takes the task id
# modulo the task count. Paths in FILE_LIST are read from the job's working
# directory (the one sbatch was called in), so absolute paths are safest.
# The executable is $QUORVEL_BATCH when set (sbatch passes the caller's
# environment on), else quorvel-batch from PATH.
#SBATCH --job-name=quorvel-shard
#SBATCH --ntasks=1
set -euo pipefail

if [ $# -lt 3 ]; then
  echo "usage: sbatch --array=0-(N-1) $0 PATTERNS FILE_LIST PARTS_DIR [quorvel-batch search options]" >&2
  exit 2
fi
patterns=$1 list=$2 parts=$3
shift 3
: "${SLURM_ARRAY_TASK_ID:?submit this script as a job array (sbatch --array=0-(N-1))}"
: "${SLURM_ARRAY_TASK_COUNT:?submit this script as a job array (sbatch --array=0-(N-1))}"

mkdir -p "$parts"
exec "${QUORVEL_BATCH:-quorvel-batch}" --patterns "$patterns" --files-from "$list" \
  --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" \
  --out "$parts/part-$SLURM_ARRAY_TASK_ID.json" "$@"

#!/usr/bin/env bash
# The merge step after a shard.sbatch array: checks the parts and writes the
# table one run over all files would write. Submit it to wait for the array:
#
#   sbatch --dependency=afterok:<array job id> --kill-on-invalid-dep=yes \
#     merge.sbatch PARTS_DIR TABLE [--mode counts|ratio|tf-idf] [--transpose]
#
# afterok holds it until every task of the array has succeeded; with
# --kill-on-invalid-dep a failed task cancels it instead of leaving it
# pending for ever.
#SBATCH --job-name=quorvel-merge
#SBATCH --ntasks=1
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: sbatch --dependency=afterok:JOB $0 PARTS_DIR TABLE [--mode MODE] [--transpose]" >&2
  exit 2
fi
parts=$1 table=$2
shift 2

shopt -s nullglob
part_files=("$parts"/part-*.json)
if [ ${#part_files[@]} -eq 0 ]; then
  echo "quorvel-merge: no part-*.json in $parts" >&2
  exit 1
fi
exec "${QUORVEL_BATCH:-quorvel-batch}" merge "${part_files[@]}" --out "$table" "$@"

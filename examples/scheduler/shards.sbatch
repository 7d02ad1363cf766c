#!/bin/sh
# Four parts of one run as a Slurm job array, all writing into one shared
# folder: sbatch --wait examples/scheduler/shards.sbatch from the folder that
# holds designs/, Templates/ and results/ (on storage every node sees).
# Each task takes the CPU and the memory it asked for, and no more; a task
# that was killed resumes where it stopped when it runs again.
#
# The number of parts belongs to the job, not to one submission: it is the
# last task of the --array line below, read back from this script, so that
# `sbatch --array=3 shards.sbatch` reruns part 3 of 4 and nothing else.
# To make eight parts, change that line alone.
#SBATCH --job-name=quillaro
#SBATCH --array=1-4
#SBATCH --cpus-per-task=1
#SBATCH --mem=300M
#SBATCH --output=quillaro-%a.log
parts=$(sed -n 's/^#SBATCH --array=1-\([0-9][0-9]*\).*/\1/p' "$0")
exec quillaro-batch --skip-existing --shard "$SLURM_ARRAY_TASK_ID/$parts" \
    --background designs --templates Templates --output results

#!/bin/sh
# Four parts of one run as a Slurm job array, all writing into one shared
# folder: sbatch --wait examples/scheduler/shards.sbatch from the folder that
# holds designs/, Templates/ and results/ (on storage every node sees).
# Each task takes the CPU and the memory it asked for, and no more; a task
# that was killed resumes where it stopped when it runs again.
#SBATCH --job-name=quillaro
#SBATCH --array=1-4
#SBATCH --cpus-per-task=1
#SBATCH --mem=300M
#SBATCH --output=quillaro-%a.log
exec quillaro-batch --quiet --skip-existing --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" \
    --background designs --templates Templates --output results

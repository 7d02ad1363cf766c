#!/usr/bin/env bash
# The Slurm array job of docs/scale-out.md on a real one-node cluster started
# here from Debian's packages (munge, slurmctld, slurmd): the union of its four
# tasks must be one unsharded run, byte for byte; a task confined to one CPU
# runs one worker. Needs root to start the daemons; skips, saying why, where they
# cannot start. The daemons are stopped at the end, whatever happens.
source "$QUILLARO_SOURCE/tests/support/batch_smoke.sh"
source "$QUILLARO_SOURCE/tests/support/skip.sh"
[ "$(id -u)" -eq 0 ] || skip "the Slurm test needs root to start munged, slurmctld and slurmd"
need_commands munged slurmctld slurmd sbatch
# Jobs are confined (a CPU set, a memory limit) where the machine has the
# cgroup v1 hierarchies Slurm 22.05 needs for it; elsewhere they run loose and
# only the confinement checks are skipped.
confined=yes
[ -d /sys/fs/cgroup/cpuset ] && [ -d /sys/fs/cgroup/memory ] || confined=no

cluster=$work/cluster
mkdir -p "$cluster/state" "$cluster/spool" "$cluster/munge"
chown slurm: "$cluster/state" "$cluster/spool"
chmod 755 "$work"
started=()
stop() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${started[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap stop EXIT

# A munged of its own, on its own socket, unless one answers already.
if ! munge -n 2>/dev/null | unmunge >/dev/null 2>&1; then
  chown munge: "$cluster/munge"
  runuser -u munge -- munged --socket="$cluster/munge/socket" --pid-file="$cluster/munge/pid" \
    --log-file="$cluster/munge/log" --seed-file="$cluster/munge/seed" ||
    skip "munged does not start: $(tail -n 3 "$cluster/munge/log" 2>/dev/null)"
  started+=("$(cat "$cluster/munge/pid")")
  munge_socket=$cluster/munge/socket
fi

ports=$("$python" -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')
read -r ctld_port slurmd_port <<<"$ports"
sed -e "s|@HOST@|$(hostname -s)|g" -e "s|@DIR@|$cluster|g" -e "s|@CTLD_PORT@|$ctld_port|" \
  -e "s|@SLURMD_PORT@|$slurmd_port|" -e "s|@CPUS@|$(nproc --all)|" \
  "$QUILLARO_SOURCE/tests/slurm/slurm.conf.in" >"$cluster/slurm.conf"
cp "$QUILLARO_SOURCE/tests/slurm/cgroup.conf" "$cluster/"
if [ "$confined" = no ]; then
  sed -i -e 's|^ProctrackType=.*|ProctrackType=proctrack/linuxproc|' -e 's|^TaskPlugin=.*|TaskPlugin=task/none|' \
    "$cluster/slurm.conf"
fi
if [ -n "${munge_socket:-}" ]; then
  echo "AuthInfo=socket=$munge_socket" >>"$cluster/slurm.conf"
fi
export SLURM_CONF=$cluster/slurm.conf
slurmctld -f "$SLURM_CONF" || skip "slurmctld does not start: $(tail -n 3 "$cluster/slurmctld.log")"
for _ in $(seq 50); do [ -s "$cluster/slurmctld.pid" ] && break; sleep 0.1; done
started+=("$(cat "$cluster/slurmctld.pid")")
slurmd -f "$SLURM_CONF" || skip "slurmd does not start: $(tail -n 3 "$cluster/slurmd.log")"
for _ in $(seq 50); do [ -s "$cluster/slurmd.pid" ] && break; sleep 0.1; done
started+=("$(cat "$cluster/slurmd.pid")")
for _ in $(seq 100); do
  sinfo -h -o %t 2>/dev/null | grep -q idle && break
  sleep 0.2
done
sinfo -h -o %t | grep -q idle || skip "the node never became idle: $(tail -n 5 "$cluster/slurmd.log")"

# The workspace: designs, templates in product folders, one shared results folder.
ws=$work/ws
"$python" - "$ws" <<'PY' || exit 1
import os, sys
import numpy as np
from PIL import Image
ws = sys.argv[1]
rng = np.random.default_rng(5)
os.makedirs(f"{ws}/designs")
os.makedirs(f"{ws}/results")
for name in ("moon", "sun"):
    Image.fromarray(rng.integers(0, 256, (40, 60, 3), dtype=np.uint8)).save(f"{ws}/designs/{name}.png")
for i in range(24):
    os.makedirs(f"{ws}/Templates/set{i % 3}", exist_ok=True)
    t = rng.integers(30, 200, (30 + i, 50, 3), dtype=np.uint8)
    t[5:20, 10:40] = (255, 0, 0)
    Image.fromarray(t).save(f"{ws}/Templates/set{i % 3}/t{i:02d}.png")
# Declares 6000 x 6000: a worker would need about 640 MB for it.
os.makedirs(f"{ws}/Large")
Image.new("RGB", (6000, 6000), (255, 0, 0)).save(f"{ws}/Large/poster.png")
PY
mkdir "$work/whole" "$work/large"
cd "$ws" || exit 1
run --quiet --background designs --templates Templates --output "$work/whole"
[ "$status" -eq 0 ] || fail "the unsharded run: $err"

chmod -R a+rwX "$work"
PATH=$QUILLARO_BUILD:$PATH timeout 300 sbatch --wait --quiet \
  "$QUILLARO_SOURCE/examples/scheduler/shards.sbatch" || fail "the array job failed: $(cat "$ws"/quillaro-*.log 2>/dev/null)"
diff -r "$work/whole" "$ws/results" >/dev/null ||
  fail "the four tasks differ from one run: $(diff -rq "$work/whole" "$ws/results" | head -5)"
# Each task's log says how it went: the summary names its workers and its part.
grep -qE "^quillaro-batch: [0-9]+ written, 0 failed, [0-9.]+ s, 1 worker, part 2/4$" "$ws/quillaro-2.log" ||
  fail "the log of task 2: $(cat "$ws/quillaro-2.log")"

# One task run again alone writes its own part, exactly: the number of parts
# is the job's, not that of the submission.
env -u DISPLAY "$batch" --dry-run --shard 3/4 --background designs --templates Templates \
  --output results 2>/dev/null | cut -f2 | LC_ALL=C sort >"$work/part3.expected"
[ -s "$work/part3.expected" ] || fail "part 3 of 4 holds nothing to check"
rm -rf "$ws/results" && mkdir "$ws/results" && chmod a+rwX "$ws/results"
PATH=$QUILLARO_BUILD:$PATH timeout 300 sbatch --wait --quiet --array=3 \
  "$QUILLARO_SOURCE/examples/scheduler/shards.sbatch" || fail "task 3 alone failed: $(cat "$ws/quillaro-3.log")"
(cd "$ws" && find results -type f | LC_ALL=C sort) >"$work/part3.written"
diff "$work/part3.expected" "$work/part3.written" >/dev/null ||
  fail "task 3 alone did not write part 3 of 4: $(diff "$work/part3.expected" "$work/part3.written" | head -5)"
PATH=$QUILLARO_BUILD:$PATH timeout 300 sbatch --wait --quiet --array=1,2,4 \
  "$QUILLARO_SOURCE/examples/scheduler/shards.sbatch" || fail "tasks 1, 2 and 4 failed"
diff -r "$work/whole" "$ws/results" >/dev/null || fail "task 3, then the others, differ from one run"

# A log that is no terminal shows the run as it goes: a line at a steady
# interval with what is done, what failed, the time and what is left.
PATH=$QUILLARO_BUILD:$PATH timeout 300 sbatch --wait --quiet --cpus-per-task=1 --mem=900M \
  --output="$work/progress.log" --wrap "quillaro-batch --progress-every 0.2 --jobs 1 \
  --background designs --templates Large --output $work/large" ||
  fail "the progress job failed: $(cat "$work/progress.log")"
grep -qE "^quillaro-batch: [0-9]+ of 1 done, 0 failed, [0-9]+ s(, about [0-9]+ s left)?$" "$work/progress.log" ||
  fail "no progress line in the job's log: $(cat "$work/progress.log")"

if [ "$confined" = no ]; then
  echo "SKIP: workers of confined jobs (no cgroup v1 cpuset and memory hierarchies)"
  cd / || exit 1
  [ "$failures" -eq 0 ] && echo "quillaro-batch Slurm smoke: all passed"
  exit $((failures > 0))
fi

# A task with one CPU of the two runs one worker.
PATH=$QUILLARO_BUILD:$PATH timeout 120 sbatch --wait --quiet --cpus-per-task=1 \
  --mem=200M --output="$work/pinned.log" --wrap "quillaro-batch --dry-run --background designs \
  --templates Templates --output results" || fail "the one-CPU job failed: $(cat "$work/pinned.log")"
grep -qF "with 1 worker;" "$work/pinned.log" || fail "a one-CPU job: $(cat "$work/pinned.log")"

# Two CPUs but 300 MB: the job's own memory limit, on its nested cgroup,
# leaves room for one worker on a 6000 x 6000 template (outside the job, the
# machine's memory would take two).
PATH=$QUILLARO_BUILD:$PATH timeout 120 sbatch --wait --quiet --cpus-per-task=2 \
  --mem=300M --output="$work/memory.log" --wrap "quillaro-batch --dry-run --background designs \
  --templates Large --output results" || fail "the 300 MB job failed: $(cat "$work/memory.log")"
grep -qF "with 1 worker;" "$work/memory.log" || fail "a 300 MB job: $(cat "$work/memory.log")"

cd / || exit 1
[ "$failures" -eq 0 ] && echo "quillaro-batch Slurm smoke: all passed"
exit $((failures > 0))

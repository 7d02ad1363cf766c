#!/usr/bin/env bash
# The container image of quillaro-batch (scripts/container-image.sh), built
# from Debian's packages, runs the Kubernetes Job's own command
# (examples/scheduler/shards-job.yaml) for every index on the example
# workspace: together the parts write what one plain run writes, byte for
# byte. Skips (exit 77) where an image cannot be built or run here.
source "$QUILLARO_SOURCE/tests/support/batch_smoke.sh"
skip() { echo "SKIP: the container test: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root to build and run the image"
for command in podman buildah runc apt-get dpkg-deb; do
  command -v "$command" >/dev/null || skip "$command is missing (scripts/packages.txt installs it)"
done
(cd "$work" && chown _apt "$work" 2>/dev/null; apt-get download -q dash >/dev/null 2>&1) ||
  skip "Debian's packages cannot be downloaded here"
rm -f "$work"/*.deb
image=localhost/quillaro-batch:smoke
bash "$QUILLARO_SOURCE/scripts/container-image.sh" "$batch" "$image" >"$work/build.log" 2>&1 ||
  { fail "the image does not build: $(tail -n 5 "$work/build.log")"; exit 1; }
echo "$(tail -n 1 "$work/build.log")"
cleanup() { podman rmi -f "$image" "${image%:*}-base:${image##*:}" >/dev/null 2>&1; rm -rf "$work"; }
trap cleanup EXIT

# The Job's command, its environment and its number of parts, as written.
read -r parts completions parallelism script < <("$python" - "$QUILLARO_SOURCE/examples/scheduler/shards-job.yaml" <<'PY'
import sys, yaml
def holding(node, key):
    """The first mapping in node, depth first, that has key."""
    if isinstance(node, dict) and key in node:
        return node
    children = node.values() if isinstance(node, dict) else node if isinstance(node, list) else []
    for child in children:
        found = holding(child, key)
        if found is not None:
            return found
    return None
job = yaml.safe_load(open(sys.argv[1]))
run = holding(job, "completions")  # the Job's own settings
pod = holding(job, "containers")   # what each of its pods runs
container = pod["containers"][0]
env = {e["name"]: e["value"] for e in container.get("env", [])}
assert container["command"] == ["sh", "-c"], container["command"]
assert pod["restartPolicy"] == "Never" and run["backoffLimit"] > 0
print(env["PARTS"], run["completions"], run["parallelism"], container["args"][0])
PY
)
[ -n "$script" ] || { fail "cannot read the Job"; exit 1; }
[ "$parts" = "$completions" ] && [ "$parts" = "$parallelism" ] ||
  fail "the Job's PARTS ($parts), completions ($completions) and parallelism ($parallelism) differ"

# The example workspace laid out as the Job's volume: designs/, Templates/, results/.
ws=$work/ws
mkdir -p "$ws/designs" "$ws/results" "$work/whole"
cp "$QUILLARO_SOURCE/examples/background.jpg" "$ws/designs/"
cp -r "$QUILLARO_SOURCE/examples/Templates" "$ws/"
cd "$ws" || exit 1
run --background designs --templates Templates --output "$work/whole"
cd / || exit 1
[ "$status" -eq 0 ] || fail "the plain run: $err"
for ((index = 0; index < parts; index++)); do
  podman run --rm --runtime runc --cgroup-manager=cgroupfs \
    --ulimit nofile=4096:4096 --ulimit nproc=4096:4096 \
    -v "$ws:/work" -w /work -e JOB_COMPLETION_INDEX=$index -e PARTS="$parts" \
    --entrypoint sh "$image" -c "$script" >"$work/pod.log" 2>&1 ||
    fail "index $index in the image: $(cat "$work/pod.log")"
done
diff -r "$work/whole" "$ws/results" >/dev/null ||
  fail "the Job's parts in the image differ from a plain run: $(diff -rq "$work/whole" "$ws/results" | head -5)"
[ "$failures" -eq 0 ] && echo "quillaro-batch container smoke: all passed"
exit $((failures > 0))

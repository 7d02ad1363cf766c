#!/usr/bin/python3
"""Times commands side by side: round after round, each command once, in an
order that turns each round, so that what else the machine does falls on all
of them alike. Prints each command's median time, its median CPU time (of
the command and every process it waited for) with the cores that makes, and
its median ratio to the first command, with the spread of the per-round
ratios.

paired_times.py RUNS JSON_OUT NAME SETUP COMMAND [NAME SETUP COMMAND]...

SETUP runs untimed before each timed COMMAND (emptying its output folder,
say); both run under bash. Exits non-zero when a command fails.
"""
import json
import os
import resource
import statistics
import subprocess
import sys
import time


def cpu_of_children():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run(command):
    """Wall and CPU seconds of one run."""
    cpu = cpu_of_children()
    start = time.perf_counter()
    subprocess.run(["bash", "-c", command], check=True)
    return time.perf_counter() - start, cpu_of_children() - cpu


def load():
    return " ".join(open("/proc/loadavg").read().split()[:3])


def main():
    runs, json_out = int(sys.argv[1]), sys.argv[2]
    rest = sys.argv[3:]
    if runs < 1 or not rest or len(rest) % 3:
        sys.exit(__doc__)
    commands = [rest[i:i + 3] for i in range(0, len(rest), 3)]
    times = {name: [] for name, _, _ in commands}
    cpus = {name: [] for name, _, _ in commands}
    print(f"Load before: {load()} on {os.cpu_count()} cores", flush=True)
    for r in range(runs):
        turn = r % len(commands)
        for name, setup, command in commands[turn:] + commands[:turn]:
            subprocess.run(["bash", "-c", setup], check=True)
            wall, cpu = run(command)
            times[name].append(wall)
            cpus[name].append(cpu)
    print(f"Load after: {load()}")
    first = commands[0][0]
    width = max(len(name) for name in times)
    print(f"\n{'command':{width}} {'median s':>9} {'CPU s':>7} {'cores':>5} "
          f"{'x ' + first:>14} {'ratio range':>14}")
    summary = []
    for name, _, _ in commands:
        ratios = [t / f for t, f in zip(times[name], times[first])]
        ratio = statistics.median(ratios)
        wall, cpu = statistics.median(times[name]), statistics.median(cpus[name])
        print(f"{name:{width}} {wall:9.3f} {cpu:7.2f} {cpu / wall:5.2f} {ratio:14.2f} "
              f"{min(ratios):6.2f}-{max(ratios):<7.2f}")
        summary.append({"name": name, "times": times[name], "cpu": cpus[name], "ratio": ratio})
    with open(json_out, "w") as out:
        json.dump(summary, out)


if __name__ == "__main__":
    main()

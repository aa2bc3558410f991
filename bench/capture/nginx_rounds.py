#!/usr/bin/env python3
"""The capture against GNU Wget2 on real documentation served by loopback nginx.

nginx_rounds.py BENCH_CAPTURE [--rounds N] [--site DIR]... [--port P] [--before BENCH]

Starts nginx (4 workers, a configuration of its own in a temporary folder)
serving each site folder on a port of its own, then for each site runs, in
turns (every other round in the reverse order), `wget2 -m -k -p -np
--max-threads=16` and the capture child (`BENCH_CAPTURE --capture-child URL
16 FOLDER`) on the site's index.html, each into a fresh folder. Prints the
medians of wall time and CPU time (from wait4, user and system), and the
capture's own split between its run and its link resolution. With
`--before`, the capture child of another build takes its turns too. Each run
starts with nothing left to write out (a sync before it, as `bench_capture`
does). The folders are removed only at the end: ext4 without a journal
looks past every inode freed in the last minute for each file it makes, so
a run would otherwise pay for the one before.
"""
import argparse
import os
import resource
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

SITES = ["/usr/share/doc/python3.11/html", "/usr/share/doc/postgresql-doc-15/html"]


def timed(cmd, cwd):
    # What the run before left to write out is not this run's: a capture
    # syncs its rewritten pages, which would write the other's files too.
    os.sync()
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    done = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    user, system = after.ru_utime - before.ru_utime, after.ru_stime - before.ru_stime
    return wall, (user + system, user, system), done


def start_nginx(folder, sites, port):
    servers = "\n".join(f"  server {{ listen 127.0.0.1:{port + i}; root {site}; }}" for i, site in enumerate(sites))
    os.makedirs(f"{folder}/logs")
    with open(f"{folder}/nginx.conf", "w") as conf:
        conf.write(f"""worker_processes 4;
pid {folder}/nginx.pid;
error_log {folder}/logs/error.log;
events {{ worker_connections 1024; }}
http {{
  include /etc/nginx/mime.types;
  access_log off;
  sendfile on;
{servers}
}}
""")
    subprocess.run(["nginx", "-c", f"{folder}/nginx.conf", "-p", folder], check=True)
    for _ in range(100):
        if os.path.exists(f"{folder}/nginx.pid"):
            return
        time.sleep(0.05)
    sys.exit("nginx did not start")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bench")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--site", action="append")
    parser.add_argument("--port", type=int, default=18081)
    parser.add_argument("--before")
    args = parser.parse_args()
    benches = {"capture": os.path.abspath(args.bench)}
    if args.before:
        benches["before"] = os.path.abspath(args.before)
    sites = args.site or SITES
    folder = tempfile.mkdtemp(prefix="nginx-rounds.")
    start_nginx(folder, sites, args.port)
    try:
        for i, site in enumerate(sites):
            url = f"http://127.0.0.1:{args.port + i}/index.html"
            runs = {"wget2": []}
            runs.update({tool: [] for tool in benches})
            for round_ in range(args.rounds):
                order = list(runs) if round_ % 2 == 0 else list(reversed(runs))
                for tool in order:
                    work = tempfile.mkdtemp(prefix="run.", dir=folder)
                    if tool == "wget2":
                        wall, cpu, done = timed(["wget2", "-q", "-m", "-k", "-p", "-np", "--max-threads=16", url], work)
                        files = sum(len(names) for _, _, names in os.walk(work))
                        runs[tool].append((wall, cpu, files, 0.0, 0.0, 0.0))
                    else:
                        wall, cpu, done = timed([benches[tool], "--capture-child", url, "16", f"{work}/capture"], work)
                        result = [line.split() for line in done.stdout.splitlines() if line.startswith("RESULT")]
                        if not result:
                            sys.exit(f"the capture child failed: {done.stdout}{done.stderr}")
                        kept, run, resolution = int(result[0][1]), float(result[0][4]), float(result[0][5])
                        peak = int(result[0][7]) / 1024
                        runs[tool].append((wall, cpu, kept, run, resolution, peak))
            print(f"{site}, {args.rounds} rounds, medians:")
            for tool, values in runs.items():
                median = lambda k: statistics.median(v[k] for v in values)
                files = values[0][2]
                cpu = lambda k: statistics.median(v[1][k] for v in values)
                line = f"  {tool:8s} {files:5d} files  wall {median(0):.3f} s  CPU {cpu(0):.3f} s " \
                       f"(user {cpu(1):.3f} + system {cpu(2):.3f})  CPU a file {1000 * cpu(0) / files:.3f} ms"
                if tool != "wget2":
                    line += f"  (run {median(3):.3f} s + resolution {median(4):.3f} s, peak {median(5):.1f} MB)"
                print(line, flush=True)
    finally:
        with open(f"{folder}/nginx.pid") as pid:
            os.kill(int(pid.read()), signal.SIGQUIT)
        time.sleep(0.2)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()

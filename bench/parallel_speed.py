#!/usr/bin/env python3
"""Time to depth of the parallel search: the same fixed-depth searches with
1, 2, 4, 8 and 14 search processes ("ucinewgame" before each position).
Prints, per process count, the median over positions of T1 / TN, where
each time is the median of the runs.

  bench/parallel_speed.py [engine] [--depth 13] [--positions 20] [--runs 2] [--threads 1,2,4,8,14]
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read_positions(n):
    out = []
    with open(os.path.join(ROOT, "data", "openings.epd")) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                out.append(line.strip())
    step = max(1, len(out) // n)
    return out[::step][:n]


def run(engine, threads, depth, fens):
    p = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def send(s):
        p.stdin.write(s + "\n")
        p.stdin.flush()

    def until(prefix):
        while True:
            line = p.stdout.readline()
            if not line:
                raise RuntimeError("engine ended")
            if line.startswith(prefix):
                return line

    send(f"setoption name Threads value {threads}")
    send("setoption name Hash value 128")
    send("isready")
    until("readyok")
    time.sleep(1)  # children started
    times = []
    for fen in fens:
        send("ucinewgame")
        send("position fen " + fen)
        send("isready")
        until("readyok")
        t0 = time.perf_counter()
        send(f"go depth {depth}")
        until("bestmove")
        times.append(time.perf_counter() - t0)
    send("quit")
    p.wait()
    return times


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("engine", nargs="?", default=os.path.join(ROOT, "build", "vorn"))
    ap.add_argument("--depth", type=int, default=13)
    ap.add_argument("--positions", type=int, default=20)
    ap.add_argument("--runs", type=int, default=2)
    ap.add_argument("--threads", default="1,2,4,8,14")
    args = ap.parse_args()
    fens = read_positions(args.positions)
    counts = [int(x) for x in args.threads.split(",")]
    med = {}
    for n in counts:
        runs = [run(args.engine, n, args.depth, fens) for _ in range(args.runs)]
        med[n] = [statistics.median(r[i] for r in runs) for i in range(len(fens))]
        print(f"Threads {n:2d}: total {sum(med[n]):7.1f} s, median per position {statistics.median(med[n]):6.2f} s",
              flush=True)
    base = counts[0]
    print(f"depth {args.depth}, {len(fens)} positions, {args.runs} runs each")
    for n in counts[1:]:
        ratios = [a / b for a, b in zip(med[base], med[n]) if b > 0]
        print(f"T{base}/T{n}: median {statistics.median(ratios):.2f}  "
              f"(quartiles {statistics.quantiles(ratios, n=4)[0]:.2f} .. {statistics.quantiles(ratios, n=4)[2]:.2f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())

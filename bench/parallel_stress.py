#!/usr/bin/env python3
"""Stress of the parallel search: many fixed-depth searches on varied
positions with several processes, in one engine process. Every answer is
checked against the engine's own perft move list of the position; a crash
(the engine ends), a hang (no bestmove in time) or an illegal move stops the
run with a message. Between searches "ucinewgame" is sent now and then, and
some searches are cut short with "stop".

  bench/parallel_stress.py [engine] [--searches 500] [--threads 4] [--depth 10]
"""
import argparse
import os
import queue
import random
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class Engine:
    def __init__(self, path):
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.p.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def send(self, s):
        self.p.stdin.write(s + "\n")
        self.p.stdin.flush()

    def until(self, prefix, timeout):
        end = time.time() + timeout
        seen = []
        while True:
            left = end - time.time()
            if left <= 0:
                raise RuntimeError(f"hang: no '{prefix}' within {timeout} s")
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            if line is None:
                raise RuntimeError(f"crash: the engine ended (status {self.p.wait()})")
            seen.append(line)
            if line.startswith(prefix):
                return seen


def positions():
    out = []
    for name in ("openings.epd", "eval_sample.epd"):
        with open(os.path.join(ROOT, "data", name)) as f:
            for line in f:
                fields = line.split()
                if len(fields) >= 4 and not line.startswith("#"):
                    out.append(" ".join(fields[:4]) + " 0 1")
    return out


def legal_moves(e):
    e.send("perft 1")
    return {l.split(":")[0] for l in e.until("Nodes searched", 30) if ":" in l and not l.startswith("Nodes")}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("engine", nargs="?", default=os.path.join(ROOT, "build", "vorn"))
    ap.add_argument("--searches", type=int, default=500)
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--depth", type=int, default=10)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    pool = positions()
    e = Engine(args.engine)
    e.until("Vorn", 20)
    e.send(f"setoption name Threads value {args.threads}")
    e.send("setoption name Hash value 64")
    e.send("isready")
    e.until("readyok", 30)
    start = time.time()
    stopped = 0
    skipped = 0
    done = 0
    try:
        for i in range(args.searches):
            fen = rng.choice(pool)
            if rng.random() < 0.2:
                e.send("ucinewgame")
            e.send("position fen " + fen)
            e.send("isready")
            seen = e.until("readyok", 30)
            if any("invalid fen" in l for l in seen):
                skipped += 1
                continue
            moves = legal_moves(e)
            e.send(f"go depth {args.depth}")
            if rng.random() < 0.1:
                time.sleep(rng.random() * 0.05)
                e.send("stop")
                stopped += 1
            seen = e.until("bestmove", 120)
            best = seen[-1].split()[1]
            if moves and best not in moves:
                raise RuntimeError(f"illegal move {best} in {fen}")
            if not moves and best != "(none)" and best != "0000":
                raise RuntimeError(f"move {best} in a position without moves: {fen}")
            done += 1
    except RuntimeError as err:
        print(f"FAIL after {done} searches: {err}")
        return 1
    e.send("quit")
    e.p.wait(timeout=10)
    print(f"OK: {done} searches at depth {args.depth} with Threads {args.threads} "
          f"({stopped} cut short by stop, {skipped} bad positions skipped) in {time.time() - start:.0f} s; "
          f"every answer legal, no crash, no hang")
    return 0


if __name__ == "__main__":
    sys.exit(main())

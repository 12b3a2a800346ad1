#!/usr/bin/python3
"""Writes the benchmark archive: about 200 MB in 5,000 entries spread over 50 folders, a mix
of text-like (compressible) and binary-like (incompressible) files, deterministic.
usage: make_archive.py OUT.zip [ENTRIES] [TOTAL_MB]"""
import random
import sys
import zipfile

out = sys.argv[1]
entries = int(sys.argv[2]) if len(sys.argv) > 2 else 5000
total = (int(sys.argv[3]) if len(sys.argv) > 3 else 200) * 1024 * 1024
rng = random.Random(20261215)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10)))
         for _ in range(2000)]
weights = [rng.random() ** 3 for _ in range(entries)]
scale = total / sum(weights)
noise = rng.randbytes(4 * 1024 * 1024)
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
    for i in range(entries):
        size = max(64, int(weights[i] * scale))
        if i % 4 == 0:  # binary-like
            start = rng.randrange(0, len(noise) - 1)
            data = (noise[start:] + noise)[:size]
        else:  # text-like
            parts, n = [], 0
            while n < size:
                w = rng.choice(words)
                parts.append(w)
                n += len(w) + 1
            data = b" ".join(parts)[:size]
        z.writestr(f"pasta{i % 50:02d}/arquivo{i:05d}.dat", data)

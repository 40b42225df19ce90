#!/usr/bin/env python3
"""Rewrites an MP4 whose movie record comes last so that every sample is a
chunk of its own: each track's stsc becomes one sample per chunk and its
stco/co64 one offset per sample (co64 when an offset needs it). The media
data is not touched, so the streams stay the same.

    one-chunk-per-sample.py IN OUT
"""
import struct
import sys

CONTAINERS = {b"moov", b"trak", b"mdia", b"minf", b"stbl"}


def atoms(data, start, end):
    pos = start
    while pos + 8 <= end:
        size, kind = struct.unpack_from(">I4s", data, pos)
        header = 8
        if size == 1:
            size = struct.unpack_from(">Q", data, pos + 8)[0]
            header = 16
        elif size == 0:
            size = end - pos
        yield kind, pos, header, size
        pos += size


def atom(kind, payload):
    return struct.pack(">I4s", 8 + len(payload), kind) + payload


def sample_offsets(stbl):
    sizes = stbl[b"stsz"]
    fixed, count = struct.unpack_from(">II", sizes, 4)
    size_of = (lambda i: fixed) if fixed else (lambda i: struct.unpack_from(">I", sizes, 12 + 4 * i)[0])
    if b"co64" in stbl:
        n = struct.unpack_from(">I", stbl[b"co64"], 4)[0]
        chunks = struct.unpack_from(">%dQ" % n, stbl[b"co64"], 8)
    else:
        n = struct.unpack_from(">I", stbl[b"stco"], 4)[0]
        chunks = struct.unpack_from(">%dI" % n, stbl[b"stco"], 8)
    stsc = stbl[b"stsc"]
    runs = [struct.unpack_from(">III", stsc, 8 + 12 * i) for i in range(struct.unpack_from(">I", stsc, 4)[0])]
    offsets, descriptions, sample = [], [], 0
    for r, (first, per_chunk, description) in enumerate(runs):
        last = runs[r + 1][0] - 1 if r + 1 < len(runs) else len(chunks)
        for chunk in range(first - 1, last):
            at = chunks[chunk]
            for _ in range(per_chunk):
                if sample == count:
                    break
                offsets.append(at)
                descriptions.append(description)
                at += size_of(sample)
                sample += 1
    return offsets, descriptions


def rebuild(data, start, end):
    out = b""
    children = {}
    for kind, pos, header, size in atoms(data, start, end):
        children[kind] = data[pos + header:pos + size]
    for kind, pos, header, size in atoms(data, start, end):
        payload = data[pos + header:pos + size]
        if kind in CONTAINERS:
            out += atom(kind, rebuild(data, pos + header, pos + size))
        elif kind == b"stsc":
            offsets, descriptions = sample_offsets(children)
            runs = [(i + 1, 1, d) for i, d in enumerate(descriptions) if i == 0 or descriptions[i - 1] != d]
            out += atom(kind, struct.pack(">II", 0, len(runs)) + b"".join(struct.pack(">III", *r) for r in runs))
        elif kind in (b"stco", b"co64"):
            offsets, _ = sample_offsets(children)
            if offsets and max(offsets) > 0xFFFFFFFF:
                out += atom(b"co64", struct.pack(">II", 0, len(offsets)) + struct.pack(">%dQ" % len(offsets), *offsets))
            else:
                out += atom(b"stco", struct.pack(">II", 0, len(offsets)) + struct.pack(">%dI" % len(offsets), *offsets))
        else:
            out += data[pos:pos + size]
    return out


def main(source, target):
    with open(source, "rb") as f:
        data = f.read()
    moov = [(pos, header, size) for kind, pos, header, size in atoms(data, 0, len(data)) if kind == b"moov"]
    if not moov or moov[0][0] + moov[0][2] != len(data):
        sys.exit("the movie record must come last")
    pos, header, size = moov[0]
    record = atom(b"moov", rebuild(data, pos + header, pos + size))
    with open(target, "wb") as f:
        f.write(data[:pos])
        f.write(record)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])

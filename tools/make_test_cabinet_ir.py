#!/usr/bin/env python3
"""Writes resources/TestCabinetIR.wav, the instrument's built-in cabinet.

A closed-back 1x12 guitar speaker, modelled rather than measured: a short burst of noise
(the cone's break-up) and a direct impulse, decaying exponentially, shaped by the speaker's
low resonance, its presence peak and the steep cone roll-off, then faded out.
Mono, 44.1 kHz, 24-bit PCM, 5082 frames, with a broadcast-extension chunk.
Standard library only, fixed seed: the same file every run.
"""
import math
import os
import random
import struct

SAMPLE_RATE_HZ = 44100
FRAME_COUNT = 5082
PEAK_LEVEL = 0.89
SEED = 609


def biquad(samples, b0, b1, b2, a1, a2):
    out = []
    s1 = s2 = 0.0
    for x in samples:
        y = b0 * x + s1
        s1 = b1 * x - a1 * y + s2
        s2 = b2 * x - a2 * y
        out.append(y)
    return out


def rbj(kind, f_hz, q, gain_db=0.0):
    w = 2.0 * math.pi * f_hz / SAMPLE_RATE_HZ
    cw, alpha = math.cos(w), math.sin(w) / (2.0 * q)
    if kind == "highpass":
        b = [(1 + cw) / 2, -(1 + cw), (1 + cw) / 2]
        a = [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == "lowpass":
        b = [(1 - cw) / 2, 1 - cw, (1 - cw) / 2]
        a = [1 + alpha, -2 * cw, 1 - alpha]
    else:  # peaking
        g = 10.0 ** (gain_db / 40.0)
        b = [1 + alpha * g, -2 * cw, 1 - alpha * g]
        a = [1 + alpha / g, -2 * cw, 1 - alpha / g]
    return [b[0] / a[0], b[1] / a[0], b[2] / a[0], a[1] / a[0], a[2] / a[0]]


def make_response():
    rng = random.Random(SEED)
    samples = []
    for n in range(FRAME_COUNT):
        t = n / SAMPLE_RATE_HZ
        envelope = 0.75 * math.exp(-t / 0.0012) + 0.25 * math.exp(-t / 0.012)
        samples.append(rng.gauss(0.0, 1.0) * envelope * 0.35)
    samples[0] += 1.0

    for stage in (rbj("highpass", 80.0, 1.2),       # low resonance of the cone in the cabinet
                  rbj("highpass", 60.0, 0.7),
                  rbj("peaking", 400.0, 0.8, -4.0),
                  rbj("peaking", 2600.0, 1.2, 6.0),   # presence peak
                  rbj("lowpass", 4800.0, 0.9),        # cone roll-off, sixth order
                  rbj("lowpass", 4800.0, 0.7),
                  rbj("lowpass", 5500.0, 0.6)):
        samples = biquad(samples, *stage)

    fade_start = FRAME_COUNT * 3 // 4
    for n in range(fade_start, FRAME_COUNT):
        x = (n - fade_start) / (FRAME_COUNT - 1 - fade_start)
        samples[n] *= 0.5 * (1.0 + math.cos(math.pi * x))

    peak = max(abs(s) for s in samples)
    return [s * PEAK_LEVEL / peak for s in samples]


def bext_chunk():
    description = b"Built-in test cabinet: modelled closed-back 1x12".ljust(256, b"\0")
    originator = b"tools/make_test_cabinet_ir.py".ljust(32, b"\0")
    reference = b"TVG-TESTCAB-1".ljust(32, b"\0")
    date, time = b"2026-01-01", b"00:00:00"
    body = description + originator + reference + date + time
    body += struct.pack("<QH", 0, 1) + bytes(64) + bytes(10) + bytes(180)
    body += b"A=PCM,F=44100,W=24,M=mono,T=modelled speaker response (noise burst + filters)\r\n".ljust(82, b"\0")
    return b"bext" + struct.pack("<I", len(body)) + body


def write_wav(path, samples):
    data = bytearray()
    for s in samples:
        value = max(-8388608, min(8388607, int(round(s * 8388607.0))))
        data += struct.pack("<i", value)[:3]
    fmt = struct.pack("<HHIIHH", 1, 1, SAMPLE_RATE_HZ, SAMPLE_RATE_HZ * 3, 3, 24)
    chunks = b"fmt " + struct.pack("<I", len(fmt)) + fmt + bext_chunk()
    chunks += b"data" + struct.pack("<I", len(data)) + bytes(data)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks)


if __name__ == "__main__":
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    write_wav(os.path.join(root, "resources", "TestCabinetIR.wav"), make_response())

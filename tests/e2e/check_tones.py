#!/usr/bin/env python3
"""Checks a 48000 Hz, 2-channel, 16-bit WAV file that should hold tones with silence
between them, in order, for the end-to-end loopback run.

  check_tones.py FILE --tone HZ [--tone HZ ...] --quiet SECONDS --peak LEVEL

Each tone is a span of loud 10 ms blocks (gaps under 50 ms are bridged): as many spans
as tones, in their order, each with its power at its frequency and its peak at LEVEL
(within 5 %), and between two of them an unbroken run of at least SECONDS of silence
(no sample above 100/32768). Prints what it found; exits 1 with the reason when a check fails.
"""
import argparse
import math
import sys
import wave

RATE = 48000
BLOCK = RATE // 100
LOUD = 0.1
SILENT = 100 / 32768
TONE_SHARE = 0.9


def fail(message):
    print("check_tones: " + message, file=sys.stderr)
    sys.exit(1)


def channel_zero(path):
    with wave.open(path, "rb") as stream:
        if (stream.getframerate(), stream.getnchannels(), stream.getsampwidth()) != (RATE, 2, 2):
            fail(path + " is not 48000 Hz, 2 channels, 16 bits")
        data = stream.readframes(stream.getnframes())
    samples = memoryview(data).cast("h")
    return [samples[i] / 32768 for i in range(0, len(samples), 2)]


def spans(values):
    found = []
    for block in range(len(values) // BLOCK):
        part = values[block * BLOCK:(block + 1) * BLOCK]
        if math.sqrt(sum(v * v for v in part) / BLOCK) < LOUD:
            continue
        start, end = block * BLOCK, (block + 1) * BLOCK
        if found and start - found[-1][1] < 5 * BLOCK:
            found[-1][1] = end
        else:
            found.append([start, end])
    return found


def tone_share(values, hertz):
    power = sum(v * v for v in values)
    cosine = sum(v * math.cos(2 * math.pi * hertz * i / RATE) for i, v in enumerate(values))
    sine = sum(v * math.sin(2 * math.pi * hertz * i / RATE) for i, v in enumerate(values))
    return 2 * (cosine * cosine + sine * sine) / len(values) / power if power > 0 else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("file")
    parser.add_argument("--tone", type=float, action="append", required=True)
    parser.add_argument("--quiet", type=float, required=True)
    parser.add_argument("--peak", type=float, required=True)
    arguments = parser.parse_args()
    values = channel_zero(arguments.file)
    found = spans(values)
    print("tones at " + ", ".join("%.3f-%.3f s" % (s / RATE, e / RATE) for s, e in found))
    if len(found) != len(arguments.tone):
        fail("%d tones found, not %d" % (len(found), len(arguments.tone)))
    for (start, end), hertz in zip(found, arguments.tone):
        # The middle of the span: a player's first and last blocks may be partial.
        middle = values[start + 10 * BLOCK:end - 10 * BLOCK]
        if len(middle) < 20 * BLOCK:
            fail("the tone at %.3f s is too short" % (start / RATE))
        share = tone_share(middle, hertz)
        peak = max(abs(v) for v in middle)
        print("%.0f Hz at %.3f s: share %.3f, peak %.3f" % (hertz, start / RATE, share, peak))
        if share < TONE_SHARE:
            fail("the tone at %.3f s is not %.0f Hz" % (start / RATE, hertz))
        if abs(peak - arguments.peak) > 0.05 * arguments.peak:
            fail("the tone at %.3f s peaks at %.3f, not %.3f" % (start / RATE, peak, arguments.peak))
    for (_, end), (start, _) in zip(found, found[1:]):
        # The longest run of silent samples between the two: the spans end on whole
        # blocks, so a tone's last samples and the next one's first may lie outside them.
        longest, run = 0, 0
        for i in range(end, start):
            run = run + 1 if abs(values[i]) <= SILENT else 0
            longest = max(longest, run)
        print("silence of %.3f s" % (longest / RATE))
        if longest / RATE < arguments.quiet - 0.05:
            fail("less than %.1f s of silence between %.3f s and %.3f s" % (arguments.quiet, end / RATE, start / RATE))


main()

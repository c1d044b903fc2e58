#!/usr/bin/env python3
"""Checks captured audio on the Linux side for the end-to-end tests.

  check_audio.py wav FILE [header checks] (--counter | --tone HZ --seconds S)
  check_audio.py raw FILE --rate R --channels C --tone HZ --seconds S   (s16le)

--counter: the device library's counter signal, frame i holding the little-endian
integer i over its bytes (bytes past the eighth 0), with no frame lost, repeated or
reordered from the first frame of the file to the last.
--tone: at least S seconds of 0.1 s windows whose power lies at HZ (channel 0).
Prints what it found; exits 1 with the reason when a check fails.
"""
import argparse
import math
import struct
import sys

WAVE_FORMAT_PCM = 1
WAVE_FORMAT_EXTENSIBLE = 0xFFFE
PCM_SUBFORMAT = bytes.fromhex("0100000000001000800000aa00389b71")
TONE_SHARE = 0.8
WINDOW_SECONDS = 0.1


def fail(message):
    print("check_audio: " + message, file=sys.stderr)
    sys.exit(1)


def read_wav(path):
    with open(path, "rb") as stream:
        data = stream.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        fail(path + " is not a RIFF/WAVE file")
    if struct.unpack_from("<I", data, 4)[0] != len(data) - 8:
        fail("the RIFF size does not match the file size")
    fmt, samples, at = None, None, 12
    while at + 8 <= len(data):
        tag, size = struct.unpack_from("<4sI", data, at)
        body = data[at + 8:at + 8 + size]
        if tag == b"fmt ":
            fmt = body
        elif tag == b"data":
            samples = body
            if len(body) != size:
                fail("the data chunk is cut short")
        at += 8 + size + (size & 1)
    if fmt is None or samples is None:
        fail("a fmt or data chunk is missing")
    tag, channels, rate, byte_rate, block, bits = struct.unpack_from("<HHIIHH", fmt, 0)
    header = {"tag": tag, "channels": channels, "rate": rate, "bits": bits, "mask": None}
    if byte_rate != rate * block or block != channels * bits // 8:
        fail("the byte rate or the block alignment contradicts the format")
    if tag == WAVE_FORMAT_EXTENSIBLE:
        extra, valid, mask = struct.unpack_from("<HHI", fmt, 16)
        if extra != 22 or valid != bits or fmt[24:40] != PCM_SUBFORMAT:
            fail("the extensible block is not integer PCM of its full sample size")
        header["mask"] = mask
    elif tag != WAVE_FORMAT_PCM:
        fail("format tag 0x%X is neither PCM nor extensible" % tag)
    return header, samples


def check_counter(samples, frame_bytes):
    frames = len(samples) // frame_bytes
    counted = min(frame_bytes, 8)
    modulus = 1 << (8 * counted)
    first = previous = None
    for index in range(frames):
        frame = samples[index * frame_bytes:(index + 1) * frame_bytes]
        value = int.from_bytes(frame[:counted], "little")
        if any(frame[8:]):
            fail("frame %d has bytes past the eighth that are not 0" % index)
        if previous is not None and value != (previous + 1) % modulus:
            fail("frame %d holds %d after %d: frames were lost, repeated or reordered" % (index, value, previous))
        if first is None:
            first = value
        previous = value
    print("counter: %d frames without a gap, from %d" % (frames, first if first is not None else 0))


def channel_zero(samples, channels, bits):
    size = bits // 8
    step = size * channels
    if bits == 8:
        return [b - 128 for b in samples[::step]]
    if bits == 16:
        values = struct.unpack("<%dh" % (len(samples) // 2), samples[:len(samples) // 2 * 2])
        return list(values[::channels])
    return [int.from_bytes(samples[at:at + size], "little", signed=True)
            for at in range(0, len(samples) - size + 1, step)]


def tone_seconds(values, rate, frequency):
    window = max(1, int(rate * WINDOW_SECONDS))
    coefficient = 2.0 * math.cos(2.0 * math.pi * frequency / rate)
    found = 0
    for start in range(0, len(values) - window + 1, window):
        part = values[start:start + window]
        energy = sum(x * x for x in part)
        if energy == 0:
            continue
        s1 = s2 = 0.0
        for x in part:
            s1, s2 = x + coefficient * s1 - s2, s1
        power = s1 * s1 + s2 * s2 - coefficient * s1 * s2
        if 2.0 * power / (window * energy) >= TONE_SHARE:
            found += 1
    return found * window / rate


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=["wav", "raw"])
    parser.add_argument("file")
    parser.add_argument("--tag", type=lambda text: int(text, 0))
    parser.add_argument("--rate", type=int)
    parser.add_argument("--channels", type=int)
    parser.add_argument("--bits", type=int)
    parser.add_argument("--mask", type=lambda text: int(text, 0))
    parser.add_argument("--frames", type=int)
    parser.add_argument("--counter", action="store_true")
    parser.add_argument("--tone", type=float)
    parser.add_argument("--seconds", type=float, default=1.0)
    arguments = parser.parse_args()

    if arguments.kind == "wav":
        header, samples = read_wav(arguments.file)
        for name in ("tag", "rate", "channels", "bits", "mask"):
            wanted = getattr(arguments, name)
            if wanted is not None and header[name] != wanted:
                fail("%s is %s, not %s" % (name, header[name], wanted))
        print("header: tag 0x%X, %d Hz, %d channels, %d bits%s" % (
            header["tag"], header["rate"], header["channels"], header["bits"],
            "" if header["mask"] is None else ", mask 0x%X" % header["mask"]))
    else:
        with open(arguments.file, "rb") as stream:
            samples = stream.read()
        header = {"rate": arguments.rate, "channels": arguments.channels, "bits": 16}
    frame_bytes = header["channels"] * header["bits"] // 8
    if len(samples) % frame_bytes:
        fail("the data ends inside a frame")
    frames = len(samples) // frame_bytes
    if arguments.frames is not None and frames != arguments.frames:
        fail("%d frames, not %d" % (frames, arguments.frames))

    if arguments.counter:
        check_counter(samples, frame_bytes)
    if arguments.tone is not None:
        values = channel_zero(samples, header["channels"], header["bits"])
        seconds = tone_seconds(values, header["rate"], arguments.tone)
        print("tone: %.1f s of %g Hz in %.1f s" % (seconds, arguments.tone, frames / header["rate"]))
        if seconds < arguments.seconds:
            fail("the %g Hz tone lasts %.1f s, less than %.1f s" % (arguments.tone, seconds, arguments.seconds))


if __name__ == "__main__":
    main()

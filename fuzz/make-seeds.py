#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora: saved states and cabinet WAV files, all made here.

   python3 fuzz/make-seeds.py      (rewrites fuzz/corpus/state and fuzz/corpus/cabinet)
"""
import math
import os
import re
import struct

ROOT = os.path.dirname(os.path.abspath(__file__))


def parameter_defaults():
    table = open(os.path.join(ROOT, "..", "tests", "support", "ParameterTable.h")).read()
    rows = re.findall(r'\{ "([a-z]+)", "[^"]*", Kind::\w+, [^,]+, [^,]+, [^,]+, [^,]+, ([-0-9.]+)f? \}', table)
    return [(pid, float(default)) for pid, default in rows]


def envelope(text: bytes, length=None) -> bytes:
    n = len(text) if length is None else length
    return b"VC2!" + struct.pack("<I", n) + text + b"\0"


def xml(children, root="PARAMS"):
    body = "".join(children)
    return ('<?xml version="1.0" encoding="UTF-8"?><%s>%s</%s>' % (root, body, root)).encode()


def param(pid, value):
    return '<PARAM id="%s" value="%s"/>' % (pid, value)


def states():
    defaults = parameter_defaults()
    assert len(defaults) == 43, len(defaults)
    full = xml([param(p, repr(v)) for p, v in defaults])
    yield "defaults.bin", envelope(full)
    yield "defaults.xml", full
    yield "partial.bin", envelope(xml([param("dirt", "95"), param("phason", "1"), param("div", "3")]))
    yield "out-of-range.bin", envelope(xml([param("cross", "1000"), param("out", "-1e30"), param("fmode", "7"),
                                            param("fcutoff", "1e39"), param("drive", "-3"), param("mix", "nan"),
                                            param("blend", "inf"), param("div", "-2147483649")]))
    yield "no-values.bin", envelope(xml(['<PARAM id="dirt"/>', '<PARAM value="3"/>', '<PARAM id="" value=""/>',
                                         param("unknown", "1"), param("sub", "text")]))
    yield "other-root.bin", envelope(xml([param("bite", "12")], root="SOMETHING"))
    yield "nested.bin", envelope(xml(['<PARAM id="sub" value="2"><PARAM id="bite" value="3"/></PARAM>',
                                      '<GROUP>' + param("pump", "40") + '</GROUP>']))
    yield "duplicates.bin", envelope(xml([param("dirt", "10"), param("dirt", "90"), param("dirt", "50")]))
    yield "long-length.bin", envelope(xml([param("gtrfuzz", "33")]), length=0x7FFFFFF0)
    yield "zero-length.bin", envelope(b"", length=0)
    yield "top-bit-length.bin", envelope(xml([param("gtrfuzz", "33")]), length=0x80000010)
    yield "truncated.bin", envelope(full)[:200]
    yield "header-only.bin", b"VC2!" + struct.pack("<I", 5)
    yield "entities.bin", envelope(b'<?xml version="1.0"?><!DOCTYPE PARAMS [<!ENTITY a "b">]><PARAMS>'
                                   b'<PARAM id="d&#105;rt" value="&#x34;&#53;"/><![CDATA[x]]><!-- c --></PARAMS>')
    yield "utf8.bin", envelope('<PARAMS><PARAM id="dirt\u00e9" value="\u0661"/></PARAMS>'.encode())


def riff(chunks, form=b"WAVE", riff_size=None):
    body = form + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body) if riff_size is None else riff_size) + body


def chunk(tag, payload, size=None):
    pad = b"\0" if len(payload) % 2 else b""
    return tag + struct.pack("<I", len(payload) if size is None else size) + payload + pad


def fmt(fmt_tag, channels, rate, bits, block_align=None, byte_rate=None):
    block_align = channels * bits // 8 if block_align is None else block_align
    byte_rate = rate * block_align if byte_rate is None else byte_rate
    return chunk(b"fmt ", struct.pack("<HHIIHH", fmt_tag, channels, rate, byte_rate, block_align, bits))


def extensible(channels, rate, bits, float_data):
    guid = struct.pack("<IHH", 3 if float_data else 1, 0, 0x10) + bytes([0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])
    block_align = channels * bits // 8
    payload = struct.pack("<HHIIHHHHI", 0xFFFE, channels, rate, rate * block_align, block_align, bits,
                          22, bits, 3 if channels == 2 else 4) + guid
    return chunk(b"fmt ", payload)


def decay(n, channels=1):
    frames = []
    for i in range(n):
        v = math.exp(-i / (0.15 * n + 1)) * math.cos(0.37 * i)
        frames.append([v * (1.0 if c == 0 else -0.5) for c in range(channels)])
    return frames


def pcm(frames, bits):
    out = bytearray()
    for frame in frames:
        for v in frame:
            v = max(-1.0, min(1.0, v))
            if bits == 8:
                out += struct.pack("<B", int(round(v * 127)) + 128)
            elif bits == 16:
                out += struct.pack("<h", int(round(v * 32767)))
            elif bits == 24:
                out += struct.pack("<i", int(round(v * 8388607)))[:3]
            else:
                out += struct.pack("<i", int(round(v * 2147483647)))
    return bytes(out)


def floats(frames, bits=32):
    return b"".join(struct.pack("<f" if bits == 32 else "<d", v) for frame in frames for v in frame)


def cabinets():
    yield "pcm16-mono-48k.wav", riff([fmt(1, 1, 48000, 16), chunk(b"data", pcm(decay(300), 16))])
    yield "pcm24-stereo-96k.wav", riff([fmt(1, 2, 96000, 24), chunk(b"data", pcm(decay(500, 2), 24))])
    yield "float-mono-44k.wav", riff([fmt(3, 1, 44100, 32), chunk(b"data", floats(decay(700)))])
    yield "pcm8-mono-22k.wav", riff([fmt(1, 1, 22050, 8), chunk(b"data", pcm(decay(200), 8))])
    yield "pcm32-mono-48k.wav", riff([fmt(1, 1, 48000, 32), chunk(b"data", pcm(decay(64), 32))])
    yield "extensible-float.wav", riff([extensible(2, 48000, 32, True), chunk(b"data", floats(decay(128, 2)))])
    yield "extensible-pcm.wav", riff([extensible(1, 88200, 16, False), chunk(b"data", pcm(decay(256), 16))])
    yield "one-sample-96k.wav", riff([fmt(1, 1, 96000, 16), chunk(b"data", pcm([[0.5]], 16))])
    yield "five-taps.wav", riff([fmt(1, 1, 48000, 16), chunk(b"data", pcm(decay(5), 16))])
    yield "silent.wav", riff([fmt(1, 1, 48000, 16), chunk(b"data", bytes(200))])
    yield "non-finite-float.wav", riff([fmt(3, 1, 48000, 32), chunk(b"data", struct.pack("<6f", 0.5, float("nan"),
                                        float("inf"), -float("inf"), 3.0e38, -3.0e38))])
    yield "metadata.wav", riff([fmt(1, 1, 48000, 16),
                                chunk(b"LIST", b"INFO" + chunk(b"INAM", b"cab\0") + chunk(b"ICMT", b"made here\0")),
                                chunk(b"bext", bytes(602)),
                                chunk(b"smpl", struct.pack("<9I", 0, 0, 20833, 60, 0, 0, 0, 1, 0) + struct.pack("<6I", 0, 0, 10, 90, 0, 0)),
                                chunk(b"cue ", struct.pack("<I", 1) + struct.pack("<6I", 1, 0, 0x61746164, 0, 0, 20)),
                                chunk(b"acid", bytes(24)),
                                chunk(b"data", pcm(decay(100), 16))])
    yield "data-before-fmt.wav", riff([chunk(b"data", pcm(decay(50), 16)), fmt(1, 1, 48000, 16)])
    yield "long-data-size.wav", riff([fmt(1, 1, 48000, 16), chunk(b"data", pcm(decay(40), 16), size=0x7FFFFFFF)])
    yield "odd-bits.wav", riff([fmt(1, 1, 48000, 12, block_align=2), chunk(b"data", pcm(decay(40), 16))])
    yield "wide-bits.wav", riff([fmt(1, 2, 48000, 96, block_align=24, byte_rate=48000 * 24), chunk(b"data", bytes(96))])
    yield "many-channels.wav", riff([fmt(1, 64, 48000, 16), chunk(b"data", pcm(decay(8, 64), 16))])
    yield "rf64.wav", b"RF64" + struct.pack("<I", 0xFFFFFFFF) + b"WAVE" + chunk(
        b"ds64", struct.pack("<QQQI", 100, 40, 20, 0)) + fmt(1, 1, 48000, 16) + chunk(b"data", pcm(decay(20), 16), size=0xFFFFFFFF)
    yield "not-a-wav.wav", b"OggS" + bytes(60)


def write(kind, items):
    folder = os.path.join(ROOT, "corpus", kind)
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    for name, data in items:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    write("state", states())
    write("cabinet", cabinets())

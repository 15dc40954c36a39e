#!/usr/bin/env bash
# Makes the board download's test tone, resources/tone/1kHz_0dB_LR_128k.mp3: a 1 kHz sine at
# full scale (0 dBFS) on both channels, 5 seconds at 44.1 kHz, encoded as 128 kbit/s constant
# bit rate stereo MP3 with lame (Debian package "lame"). The MP3 is committed; the build does not
# run this script.
set -euo pipefail
cd "$(dirname "$0")/.."
out=resources/tone/1kHz_0dB_LR_128k.mp3
wav=$(mktemp --suffix=.wav)
trap 'rm -f "$wav"' EXIT
python3 - "$wav" <<'PY'
import math, struct, sys, wave
rate, seconds, freq = 44100, 5, 1000
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(rate)
    frames = bytearray()
    for n in range(rate * seconds):
        v = int(round(32767 * math.sin(2 * math.pi * freq * n / rate)))
        frames += struct.pack("<hh", v, v)
    w.writeframes(bytes(frames))
PY
lame --quiet -b 128 --cbr -m s --noreplaygain "$wav" "$out"
echo "$out: $(stat -c %s "$out") bytes"

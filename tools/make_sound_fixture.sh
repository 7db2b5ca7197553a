#!/usr/bin/env bash
# Makes the small MP3s that the sound tests load: 0.5 s of a 440 Hz tone at half level, mono,
# 44100 Hz, 64 kbit/s, and the same at 8000 Hz (MPEG-2.5), 16 kbit/s; and the seeds of the sound
# fuzzer (tests/corpus/sound): a short WAV, an AIFF and the first MP3. Run once; the results are
# committed. Needs python3 and lame (apt: lame).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/tests/data/tone-440-mono-44100.mp3"
low="$root/tests/data/tone-440-mono-8000.mp3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import math, struct, sys, wave
for rate in (44100, 8000):
    with wave.open (sys.argv[1] + "/tone%d.wav" % rate, "wb") as w:
        w.setnchannels (1)
        w.setsampwidth (2)
        w.setframerate (rate)
        w.writeframes (b"".join (struct.pack ("<h", int (16383 * math.sin (2 * math.pi * 440 * i / rate)))
                                 for i in range (rate // 2)))
PY

mkdir -p "$(dirname "$out")"
lame --quiet --noreplaygain -m m -b 64 --resample 44.1 "$work/tone44100.wav" "$out"
lame --quiet --noreplaygain -m m -b 16 --resample 8 "$work/tone8000.wav" "$low"

seeds="$root/tests/corpus/sound"
mkdir -p "$seeds"
cp "$out" "$seeds/tone.mp3"
python3 - "$seeds" <<'PY'
import aifc, math, struct, sys, wave, warnings
warnings.simplefilter ("ignore")
rate, frames = 8000, 200
samples = [int (12000 * math.sin (2 * math.pi * 440 * i / rate)) for i in range (frames)]
with wave.open (sys.argv[1] + "/short.wav", "wb") as w:
    w.setnchannels (2)
    w.setsampwidth (2)
    w.setframerate (rate)
    w.writeframes (b"".join (struct.pack ("<hh", s, -s) for s in samples))
with aifc.open (sys.argv[1] + "/short.aiff", "wb") as a:
    a.setnchannels (1)
    a.setsampwidth (2)
    a.setframerate (rate)
    a.writeframes (b"".join (struct.pack (">h", s) for s in samples))
PY
ls -l "$out" "$low" "$seeds"

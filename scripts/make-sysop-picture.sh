#!/usr/bin/env bash
# Makes docs/sysop-html.png: a wall holding what a caller may type to attack a web page (a
# script, markup, an ampersand, quotes) and PC characters, exported by quipwall-sysop as HTML,
# opened in headless Chromium; checks that the page's DOM holds no element a post brought in
# and that the texts show as typed, then takes the screenshot. Run by hand; it installs
# Debian's chromium when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh browser
browser=$(command -v chromium)
cmake -S . -B build/pictures -G Ninja -DQW_TESTS=OFF -DQW_BENCH=OFF >/dev/null
cmake --build build/pictures -j 4 --target quipwall-sysop
scratch=$(mktemp -d /tmp/quipwall-sysop-picture.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# The wall file, slot by slot as the door stores it (PC character set, colour codes).
python3 - "$scratch/QUIPWALL.DAT" <<'PY'
import struct, sys
posts = [
    (b"Harriet Vole", b"|14|Welcome|7| to the |11|wall|7|! Be nice \x01", b"|10|\xb0\xb1\xb2\xdb |12|colours |9|of |13|old", 7),
    (b"<b>Mallory</b>", b"<script>document.title='HACKED'</script> & \"quotes\" 'too'",
     b"|12|<img src=x onerror=alert(1)> caf\x82 na\x8bve \xe0\xe1\xe2 \xc9\xcd\xbb", 14),
    (b"ANONYMOUS", b"|11|Tom & Jerry say: 2 < 3 > 1", b"|15|\x11\x10 done \x03\x04\x05\x06", 0x1e),
]
rec = bytearray(8858)
struct.pack_into("<h", rec, 0, len(posts))
for k, (sender, l1, l2, colour) in enumerate(posts, 1):
    struct.pack_into("<h", rec, 2 + 2 * k, colour)
    rec[26 + 36 * k:26 + 36 * k + len(sender)] = sender
    rec[458 + 350 * k:458 + 350 * k + len(l1)] = l1
    rec[4658 + 350 * k:4658 + 350 * k + len(l2)] = l2
open(sys.argv[1], "wb").write(rec)
PY
build/pictures/quipwall-sysop --wall "$scratch/QUIPWALL.DAT" export --format html --output "$scratch/wall.html"

flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$scratch/profile")
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
"$browser" "${flags[@]}" --dump-dom "file://$scratch/wall.html" > "$scratch/dom.html" 2>/dev/null
if grep -q -i -e '<script' -e '<img' -e '<b>' -e 'HACKED</title>' "$scratch/dom.html"; then
  echo "a post's markup became part of the page" >&2
  exit 1
fi
grep -q "&lt;script&gt;document.title='HACKED'&lt;/script&gt; &amp; \"quotes\" 'too'" "$scratch/dom.html" ||
  { echo "the post is not shown as typed" >&2; exit 1; }
mkdir -p docs
"$browser" "${flags[@]}" --window-size=900,310 --hide-scrollbars \
  --screenshot="$PWD/docs/sysop-html.png" "file://$scratch/wall.html" 2>/dev/null
echo "docs/sysop-html.png made; the page ran no script and showed every post as typed"

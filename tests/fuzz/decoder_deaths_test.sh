#!/bin/bash
# The loader's fuzz target records each refusal of a decoder that gave no
# answer in the file named by TW_FUZZ_DECODER_LOG, and nothing else: the
# campaign's count of decoder deaths rests on it. Usage: TARGET IMAGE
set -euo pipefail
target="$1"
image="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A sound file through the real decoder: no death.
TW_FUZZ_DECODER_LOG="$work/sound.log" "$target" -detect_leaks=0 "$image" > "$work/sound.out" 2>&1
if [ -s "$work/sound.log" ]; then
  echo "a sound image was recorded as a decoder death:" >&2
  cat "$work/sound.log" >&2
  exit 1
fi

# The target beside a decoder that ends at once: both loads of the input are
# refused as without a decoder, each recorded once (libFuzzer's leak check,
# which would run the input again, is left out).
cp "$target" "$work/fuzz_target"
printf '#!/bin/sh\nexit 3\n' > "$work/hv_decoder"
chmod +x "$work/hv_decoder"
TW_FUZZ_DECODER_LOG="$work/dead.log" "$work/fuzz_target" -detect_leaks=0 "$image" > "$work/dead.out" 2>&1
records="$(grep -c "^Can't load .*: the image decoder is missing or broken (the image decoder .* did not announce itself" \
  "$work/dead.log" || true)"
if [ "$records" != 2 ]; then
  echo "expected 2 decoder deaths recorded, found $records:" >&2
  cat "$work/dead.log" "$work/dead.out" >&2
  exit 1
fi

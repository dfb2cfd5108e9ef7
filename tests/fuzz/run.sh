#!/usr/bin/env bash
# Builds the renderer's fuzz target with clang (libFuzzer, address and
# undefined-behaviour sanitizers) and runs it.
# Usage: tests/fuzz/run.sh [SECONDS] [extra libFuzzer flags]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$root/build-fuzz"
seconds="${1:-600}"
shift || true
mkdir -p "$out/corpus"
src="$root/tavrin"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DQT_NO_KEYWORDS -I"$src" $(pkg-config --cflags Qt6Core Qt6Network) -fPIC \
  "$here/render_fuzzer.cpp" \
  "$src/services/markdown_renderer.cpp" "$src/services/markdown/converter.cpp" \
  "$src/services/markdown/attribute_lists.cpp" \
  "$src/services/markdown/html_entities.cpp" "$src/services/markdown/math_extension.cpp" \
  "$src/services/vendor_assets.cpp" "$src/services/text_file.cpp" \
  $(pkg-config --libs Qt6Core Qt6Network) -lcmark-gfm-extensions -lcmark-gfm \
  -o "$out/render_fuzzer"
# Seed the corpus with the tests' own Markdown.
if [ -z "$(ls -A "$out/corpus")" ]; then
  printf '# T {: #x }\n\n$a$ \\(b\\) $$c$$\n\nT\n: d\n\n*[A]: b\n\nA\n\n```mermaid\nA-->B\n```\n' > "$out/corpus/seed1.md"
  printf '<div markdown="1">\n*a*\n</div>\n\n| a |\n|---|\n| 1 |\n\n- [x] t[^1]\n\n[^1]: n\n' > "$out/corpus/seed2.md"
fi
# Attribute lists in both forms and Markdown inside HTML over blank lines.
[ -e "$out/corpus/seed3.md" ] || printf '%s\n' '# T {#x .y k="v"}' '' '*a*{.b} {x} f(x){#c}' \
  "{: title='a\"b' }" '' '> ## Q {: #q}' '{.cita}' '' '<div markdown="block">' '- a' '' '- b' \
  '</div>' '' '<p markdown="span">*c*</p>' > "$out/corpus/seed3.md"
cp "$here"/regressions/* "$out/corpus/" 2>/dev/null || true
exec "$out/render_fuzzer" -max_total_time="$seconds" -max_len=4096 "$@" "$out/corpus"

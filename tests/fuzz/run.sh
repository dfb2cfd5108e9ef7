#!/usr/bin/env bash
# Builds a libFuzzer target with clang (address and undefined-behaviour
# sanitizers) and runs it.
# Usage: tests/fuzz/run.sh [TARGET] [SECONDS] [extra libFuzzer flags]
#   TARGET: render (the default; the whole page renderer), utf8 (the strict
#   decoders), line_styler (the highlighter's line styler) or search (search
#   in files' matching). A first argument that is a number is the SECONDS of
#   the render target.
# Inputs that break a target go to build-fuzz/; keep them as regression cases
# in tests/fuzz/regressions/ (render) or tests/fuzz/regressions/TARGET/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$root/build-fuzz"
target=render
if [ $# -gt 0 ] && ! [[ "$1" =~ ^[0-9]+$ ]]; then
  target="$1"
  shift
fi
seconds="${1:-600}"
shift || true
src="$root/tavrin"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -DQT_NO_KEYWORDS -I"$src" -I"$here" -fPIC)
corpus="$out/corpus-$target"
case "$target" in
  render)
    corpus="$out/corpus"
    mkdir -p "$corpus"
    clang++ "${flags[@]}" $(pkg-config --cflags Qt6Core Qt6Network) \
      "$here/render_fuzzer.cpp" \
      "$src/services/markdown_renderer.cpp" "$src/services/markdown/converter.cpp" \
      "$src/services/markdown/html_entities.cpp" "$src/services/markdown/math_extension.cpp" \
      "$src/services/vendor_assets.cpp" "$src/services/text_file.cpp" \
      $(pkg-config --libs Qt6Core Qt6Network) -lcmark-gfm-extensions -lcmark-gfm \
      -o "$out/render_fuzzer"
    # Seed the corpus with the tests' own Markdown.
    if [ -z "$(ls -A "$corpus")" ]; then
      printf '# T {: #x }\n\n$a$ \\(b\\) $$c$$\n\nT\n: d\n\n*[A]: b\n\nA\n\n```mermaid\nA-->B\n```\n' > "$corpus/seed1.md"
      printf '<div markdown="1">\n*a*\n</div>\n\n| a |\n|---|\n| 1 |\n\n- [x] t[^1]\n\n[^1]: n\n' > "$corpus/seed2.md"
    fi
    find "$here/regressions" -maxdepth 1 -type f -exec cp {} "$corpus/" \;
    max_len=4096
    ;;
  utf8|line_styler|search)
    mkdir -p "$corpus" "$out/moc"
    # The search workers are QObjects: their meta-object code comes from moc.
    "$(pkg-config --variable=libexecdir Qt6Core)/moc" -I"$src" \
      "$src/services/search_in_files.h" -o "$out/moc/moc_search_in_files.cpp"
    clang++ "${flags[@]}" $(pkg-config --cflags Qt6Core) \
      "$here/${target}_fuzzer.cpp" "$here/fuzz_checks.cpp" "$out/moc/moc_search_in_files.cpp" \
      "$src/services/fast_utf8.cpp" "$src/services/text_file.cpp" \
      "$src/services/markdown_syntax.cpp" "$src/services/search_in_files.cpp" \
      "$src/services/workspace_files.cpp" \
      $(pkg-config --libs Qt6Core) -o "$out/${target}_fuzzer"
    cp "$here/seeds/$target"/* "$corpus/"
    if [ -d "$here/regressions/$target" ]; then
      cp "$here/regressions/$target"/* "$corpus/"
    fi
    max_len=4096
    ;;
  *)
    echo "run.sh: unknown target $target (render, utf8, line_styler, search)" >&2
    exit 2
    ;;
esac
exec "$out/${target}_fuzzer" -max_total_time="$seconds" -max_len="$max_len" \
  -artifact_prefix="$out/$target-" "$@" "$corpus"

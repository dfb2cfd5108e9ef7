#!/usr/bin/python3
"""Times Python-Markdown with extra, toc, sane_lists, smarty and the
arithmatex (generic) and superfences extensions on the benchmark document:
renderer_python.py DOCUMENT [RUNS]. Prints MB/s (median of the runs)."""
import statistics
import sys
import time

import markdown

path = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
text = open(path, encoding="utf-8").read()
size_mb = len(text.encode("utf-8")) / (1024 * 1024)
times = []
for _ in range(runs):
    md = markdown.Markdown(
        extensions=["extra", "toc", "sane_lists", "smarty", "pymdownx.arithmatex", "pymdownx.superfences"],
        extension_configs={"pymdownx.arithmatex": {"generic": True}},
    )
    start = time.perf_counter()
    md.convert(text)
    times.append(time.perf_counter() - start)
median = statistics.median(times)
print(f"python-markdown: {median:.2f} s for {size_mb:.1f} MB, {size_mb / median:.2f} MB/s")

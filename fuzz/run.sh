#!/usr/bin/env bash
# Fuzzes the image loading path for a bounded time (default 600 s):
#   bash fuzz/run.sh [seconds]
# Needs Debian's clang and libclang-rt-14-dev (CI does not fuzz, so they are
# not in scripts/packages-test.txt). Builds with clang, AddressSanitizer and
# libFuzzer into build-fuzz/, starts from the valid files in
# tests/data/hostile/valid and keeps what it grows in build-fuzz/corpus. The
# toolkit's decoders are not instrumented, so also replay the corpus under
# valgrind with the plain build now and then:
#   valgrind build/fuzz/load_image_replay build-fuzz/corpus/*
# A crash is written to fuzz/crashes/; keep each one, and each input valgrind
# objects to, as a regression file beside the hostile test files.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
build="$top/build-fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLARO_FUZZ=ON -DQUILLARO_BENCH=OFF -DBUILD_TESTING=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,fuzzer-no-link" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address" > /dev/null
cmake --build "$build" -j2 --target load_image_fuzzer
mkdir -p "$build/corpus" "$top/fuzz/crashes"
# The size limit lets an image at the pixel limit load (RGB plus alpha plus
# an icon's mask) and catches anything that allocates beyond it. libjpeg's
# warnings on standard error are silenced; reports still come through.
cd "$build"
"$build/fuzz/load_image_fuzzer" "$build/corpus" "$top/tests/data/hostile/valid" \
  -max_total_time="$seconds" -max_len=4096 -timeout=30 -close_fd_mask=2 \
  -rss_limit_mb=3072 -malloc_limit_mb=1400 \
  -artifact_prefix="$top/fuzz/crashes/" -print_final_stats=1

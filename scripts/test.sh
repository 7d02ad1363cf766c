#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test
# (window tests under Xvfb); then the image tests once more, built with the
# address and undefined-behaviour sanitizers.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh" -DQUILLARO_WERROR=ON
(cd "$top/build" && ctest --output-on-failure)

sanitized=$top/build-sanitize
cmake -S "$top" -B "$sanitized" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLARO_WERROR=ON \
  -DQUILLARO_SANITIZE=address,undefined -DQUILLARO_BENCH=OFF
cmake --build "$sanitized" -j"$(nproc)" --target image_tests
(cd "$sanitized" && ctest --output-on-failure -R '^image_tests$')

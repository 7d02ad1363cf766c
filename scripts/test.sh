#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test
# (window tests under Xvfb); then the image tests once more, built with the
# address and undefined-behaviour sanitizers, and the batch-run tests built
# with the thread sanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh" program test
bash "$top/scripts/build.sh" -DQUILLARO_WERROR=ON
(cd "$top/build" && ctest --output-on-failure)

sanitized=$top/build-sanitize
cmake -S "$top" -B "$sanitized" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLARO_WERROR=ON \
  -DQUILLARO_SANITIZE=address,undefined -DQUILLARO_BENCH=OFF
cmake --build "$sanitized" -j"$(nproc)" --target image_tests
(cd "$sanitized" && ctest --output-on-failure -R '^image_tests$')

# The batch run's threads once under the thread sanitizer: the image tests
# only, and of them those that run batches or write a PNG on several threads.
threaded=$top/build-tsan
cmake -S "$top" -B "$threaded" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLARO_WERROR=ON \
  -DQUILLARO_SANITIZE=thread -DQUILLARO_BENCH=OFF
cmake --build "$threaded" -j"$(nproc)" --target image_tests
TSAN_OPTIONS=halt_on_error=1 "$threaded/tests/image_tests" \
  --gtest_filter='BatchRun*:BatchRunLimits*:DesignsBatch*:SaveFinisher*:SyncCrew*:PngWriter*:-*ManyRuns*'

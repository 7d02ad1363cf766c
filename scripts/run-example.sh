#!/usr/bin/env bash
# Installs what the program needs and is missing (not what the tests need),
# builds the program alone (not the tests and benchmarks that
# scripts/build.sh builds too), and starts Quillaro in the example workspace.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh" program
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$top/build" -j"$(nproc)" --target quillaro
cd "$top/examples"
exec "$top/build/quillaro"

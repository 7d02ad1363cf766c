#!/usr/bin/env bash
# Configures and builds everything into build/. Arguments go to cmake's
# configure step, for example -DQUILLARO_WERROR=ON.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$top/build" -j"$(nproc)"

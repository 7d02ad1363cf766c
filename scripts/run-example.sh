#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quillaro in the example workspace.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh"
cd "$top/examples"
exec "$top/build/quillaro"

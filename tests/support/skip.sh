# shellcheck shell=bash
# How a smoke test that cannot run here says so: ctest counts status 77 as
# skipped (SKIP_RETURN_CODE in tests/CMakeLists.txt), not as passed. Sourced.

skip() { echo "SKIP: $*"; exit 77; }

# Skips unless every command named is on PATH.
need_commands() {
  local command
  for command; do
    command -v "$command" >/dev/null ||
      skip "$command is missing (scripts/install-deps.sh test installs it)"
  done
}

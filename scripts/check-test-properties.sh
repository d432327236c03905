#!/usr/bin/env bash
# Every test of a build carries a timeout, and every discovered unit test
# its whole environment (the offscreen platform and the private runtime
# folder), as ctest itself reports them.
# Usage: scripts/check-test-properties.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: check-test-properties.sh BUILD_DIR}" && pwd)
fail() { echo "check-test-properties: $*" >&2; exit 1; }

json=$(cd "$build" && ctest --show-only=json-v1)
runtime="XDG_RUNTIME_DIR=$build/xdg-runtime"

# Tests without a positive TIMEOUT.
untimed=$(jq -r '.tests[]
  | select(([.properties[]? | select(.name == "TIMEOUT") | .value | select(. > 0)] | length) == 0)
  | .name' <<<"$json")
[[ -z $untimed ]] || fail "no timeout on:"$'\n'"$untimed"

# Discovered tests (those that run one case of a test program) lacking an
# entry of the environment.
discovered=$(jq '[.tests[] | select(any(.command[]?; startswith("--gtest_filter=")))] | length' <<<"$json")
[[ $discovered -gt 0 ]] || fail "no discovered tests in $build: is it built?"
lacking=$(jq -r --arg runtime "$runtime" '.tests[]
  | select(any(.command[]?; startswith("--gtest_filter=")))
  | ([.properties[]? | select(.name == "ENVIRONMENT") | .value[]]) as $env
  | select(($env | index("QT_QPA_PLATFORM=offscreen")) == null or ($env | index($runtime)) == null)
  | "\(.name): \($env | join(" "))"' <<<"$json")
[[ -z $lacking ]] || fail "environment incomplete (want QT_QPA_PLATFORM=offscreen and $runtime):"$'\n'"$lacking"
echo "test properties: every test has its timeout, every discovered test its environment"

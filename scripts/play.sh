#!/usr/bin/env bash
# Installs what is needed, builds, and starts the standalone instrument.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec "build/TorvaleGuitar_artefacts/Release/Standalone/Torvale Guitar"

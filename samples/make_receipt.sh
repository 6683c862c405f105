#!/usr/bin/env bash
# Redraws samples/receipt.png and samples/receipt.pdf, the bundled sample receipt.
# Usage: samples/make_receipt.sh [output folder]   (default: samples/)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh python3-pil fonts-dejavu-core
# Debian's interpreter, which is the one python3-pil installs into.
exec /usr/bin/python3 samples/receipt.py "$@"

#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests, the benchmarks and the demo need.
# Runs apt-get update once, and only when something is missing.
set -euo pipefail
packages=(build-essential cmake pkg-config git clang libclang-rt-dev libgtest-dev libgmock-dev
          libbenchmark-dev libpng-dev zlib1g-dev libboost-math-dev libfreetype-dev fonts-dejavu-core
          fonts-ocr-b libopencv-dev libjpeg-dev libtiff-dev libcli11-dev nlohmann-json3-dev
          libcpp-httplib-dev chromium python3-dev pybind11-dev python3-numpy python3-pytest python3-distributed)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi

# The studio's browser tests: puppeteer-core at the version pinned in tests/studio's lockfile, driving
# the chromium installed above (never a browser of its own). npm comes with the machine's Node.js.
studio_tests="$(cd "$(dirname "$0")/.." && pwd)/tests/studio"
if command -v npm >/dev/null && [ ! -d "$studio_tests/node_modules/puppeteer-core" ]; then
  (cd "$studio_tests" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
fi

#!/usr/bin/env bash
# Writes the golden desktop pictures of tests/data/windows again from the current build. Look at
# each picture before committing it: the test compares against whatever is written here.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
cd "$here/build"
VORN_REGENERATE_GOLDENS=1 VRROOT="$here/build/root" VRDATA="$here/build/root/private" \
  ./bin-build/test_windows --gtest_filter='DesktopPicture.*:MenuPictures.*'
ls -l "$here/tests/data/windows"

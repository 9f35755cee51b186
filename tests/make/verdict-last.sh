#!/bin/sh
# make check with a step that fails: the verdict is still its last line, and make
# check still fails. Runs a make check of its own, in a directory of its own, with one
# step that does not exist.
set -u
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A make of its own, not a part of the make that may run this test.
unset MAKEFLAGS MFLAGS MAKELEVEL
make -C "$source_dir" --no-print-directory check CHECK_STEPS="no-such-step" \
    CHECK_DIR="$work/check" >"$work/out" 2>&1
status=$?
last=$(tail -n 1 "$work/out")
if [ "$status" = 0 ]; then
    echo "FAIL: make check succeeded with a failing step"
    cat "$work/out"
    exit 1
fi
case $last in
"0 passed, 1 failed, 0 skipped") echo "the verdict is the last line (exit $status)" ;;
*)
    echo "FAIL: the last line is not the verdict: $last"
    cat "$work/out"
    exit 1
    ;;
esac

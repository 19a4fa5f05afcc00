#!/bin/sh
# One run of the interval parser's fuzz target, with its dictionary and the
# committed seeds; new inputs go to CORPUS, the seeds stay as they are. The
# test run's short one and `make fuzz` both come through here.
# Usage: run_fuzz.sh FUZZER SECONDS CORPUS
set -eu
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$3"
exec "$1" -max_total_time="$2" -print_final_stats=1 -max_len=4096 \
  -dict="$here/interval_text.dict" "$3" "$here/corpus"

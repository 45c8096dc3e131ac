# Sourced by the benchmarks' make-volume.sh scripts: BENCH_DIR from --bench-dir DIR, $BENCH_DIR
# or the script's default (DEFAULT_BENCH_DIR), checked to lie outside the repository and made;
# REPO, the repository's folder.
BENCH_DIR=${BENCH_DIR:-$DEFAULT_BENCH_DIR}
if [ "${1:-}" = "--bench-dir" ] && [ -n "${2:-}" ]; then BENCH_DIR=$2; fi

REPO=$(cd "$(dirname "$0")/../.." && pwd -P)
BENCH_DIR=$(realpath -m "$BENCH_DIR")
case "$BENCH_DIR/" in
    "$REPO"/*) echo "$BENCH_DIR is inside the repository; choose a scratch folder outside it" >&2; exit 1 ;;
esac
mkdir -p "$BENCH_DIR"

#!/bin/sh
# A large file (1 GiB unless MB says otherwise) uploaded to the embedded
# cloud through BLCloudUpload (SkyDrive's single PUT, its size checked after)
# and by `curl -T` to the same address of the same server, in paired runs
# (5 unless RUNS says otherwise, each pair in turns first): the median and
# minimum wall time and throughput of each, our share of curl's, and the
# peak resident memory of each process (/usr/bin/time -v). SERVICES adds our
# own figures for other services (dropbox, box, gdrive) after the pairs.
#   [RUNS=n] [MB=n] [SERVICES="dropbox gdrive"] bench/upload_vs_curl.sh [path/to/bench_upload]
set -eu
DRIVER=${1:-build/release/bench/bench_upload}
RUNS=${RUNS:-5}
MB=${MB:-1024}
[ "$RUNS" -ge 1 ] 2>/dev/null || { echo "RUNS must be a number" >&2; exit 2; }
[ -x "$DRIVER" ] || { echo "no driver at $DRIVER" >&2; exit 2; }
WORK=$(mktemp -d /tmp/brimlet-upload-bench-XXXXXX)
SERVER=
cleanup() {
    # Its input closed, the server removes its tree (gigabytes of copies)
    # itself; a kill would leave the tree behind.
    if [ -n "$SERVER" ]; then
        exec 3>&- 2>/dev/null || true
        wait "$SERVER" 2>/dev/null || true
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

# Varied bytes, so that nothing on the way can shortcut zeros.
head -c $((MB * 1024 * 1024)) /dev/urandom > "$WORK/upload.bin"

mkfifo "$WORK/in"
"$DRIVER" serve < "$WORK/in" > "$WORK/server.txt" &
SERVER=$!
exec 3> "$WORK/in"
for _ in $(seq 100); do [ -s "$WORK/server.txt" ] && break; sleep 0.1; done
read -r BASE TREE FOLDER T_dropbox T_box T_gdrive T_skydrive < "$WORK/server.txt"
TOKEN=$T_skydrive

# One run: wall seconds and peak resident kilobytes; the copy goes after.
measure() {
    /usr/bin/time -v -o "$WORK/time.txt" "$@" > /dev/null
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$WORK/time.txt")
    rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$WORK/time.txt")
    rm -f "$TREE"/Bench/*
    echo "$wall $rss"
}

ours() { eval "t=\$T_$1"; measure "$DRIVER" upload "$BASE" "$t" "$1" "$2" "$WORK/upload.bin"; }
theirs() {
    measure curl -sS -f -T "$WORK/upload.bin" -H "Authorization: Bearer $TOKEN" \
        "$BASE/v5.0/$FOLDER/files/upload.bin?overwrite=ChooseNewName"
}

: > "$WORK/pairs.txt"
i=0
while [ $i -lt "$RUNS" ]; do
    if [ $((i % 2)) -eq 0 ]; then a=$(ours skydrive "$FOLDER"); b=$(theirs); else b=$(theirs); a=$(ours skydrive "$FOLDER"); fi
    echo "$a $b" >> "$WORK/pairs.txt"
    i=$((i + 1))
done

python3 - "$MB" "$WORK/pairs.txt" <<'PY'
import statistics, sys
mb, rows = int(sys.argv[1]), [list(map(float, l.split())) for l in open(sys.argv[2]) if l.strip()]
ours, curl = [r[0] for r in rows], [r[2] for r in rows]
rss_ours, rss_curl = [r[1] / 1024 for r in rows], [r[3] / 1024 for r in rows]
share = statistics.median(c / o for o, c in zip(ours, curl))
print("%d paired runs of a %d MiB upload (SkyDrive PUT), wall time" % (len(rows), mb))
print("%-8s %9s %9s %11s %12s" % ("", "median", "min", "MiB/s(med)", "peak RSS MiB"))
for name, t, r in (("brimlet", ours, rss_ours), ("curl -T", curl, rss_curl)):
    print("%-8s %8.2fs %8.2fs %11.0f %12.1f" % (name, statistics.median(t), min(t), mb / statistics.median(t), max(r)))
print("our throughput as a share of curl's (median of pairs): %.2f" % share)
PY

for svc in ${SERVICES:-}; do
    # The other services' folder: the emulator's root ("/" for Dropbox).
    case $svc in dropbox) f=/Bench ;; box) f=0 ;; gdrive) f=root ;; *) f=$FOLDER ;; esac
    r=$(ours "$svc" "$f")
    rm -f "$TREE"/upload* "$TREE"/Bench/*
    echo "$svc $r" | awk -v mb="$MB" '{ printf "%-8s %8.2fs %11.0f MiB/s %8.1f MiB peak RSS\n", $1, $2, mb / $2, $3 / 1024 }'
done

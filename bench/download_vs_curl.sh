#!/bin/sh
# A download through BLCloudDownload (bench_download_driver: partial file,
# flush, rename) against `curl -o F URL && sync F` (curl's file flushed too,
# for equal durability), each a whole process, fetching the same file from
# `brimlet emulator` on loopback, in paired runs (5 unless RUNS says
# otherwise). The file is sparse, so that the server reads nothing from the
# disk. Prints the median and minimum wall time of each, the median of the
# pairs' throughput ratios (ours/curl's; goal at least 0.95), CPU time and
# our peak resident memory (goal under 64 MiB).
#   [RUNS=n] [MB=n] bench/download_vs_curl.sh [path/to/brimlet] [path/to/bench_download_driver]
set -eu
BRIMLET=${1:-build/release/brimlet}
DRIVER=${2:-build/release/bench/bench_download_driver}
RUNS=${RUNS:-5}
MB=${MB:-1024}
[ "$RUNS" -ge 5 ] 2>/dev/null || { echo "RUNS must be a number of at least 5" >&2; exit 2; }
for p in "$BRIMLET" "$DRIVER" /usr/bin/curl; do [ -x "$p" ] || { echo "no program at $p" >&2; exit 2; }; done
WORK=$(mktemp -d /tmp/brimlet-download-bench-XXXXXX)
EMULATOR=
cleanup() {
    [ -n "$EMULATOR" ] && kill "$EMULATOR" 2>/dev/null && wait "$EMULATOR" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM
mkdir -p "$WORK/tree" "$WORK/device"
truncate -s "${MB}M" "$WORK/tree/large.bin"

"$BRIMLET" emulator --root "$WORK/tree" > "$WORK/emulator.out" 2>&1 &
EMULATOR=$!
for _ in $(seq 100); do grep -q '^Serving' "$WORK/emulator.out" && break; sleep 0.1; done
BASE=$(sed -n 's/^Cloud emulator on \([^ ]*\) .*/\1/p' "$WORK/emulator.out")
ID=$(awk '$1 == "0" && $2 == "Dropbox" { print $3 }' "$WORK/emulator.out")
SECRET=$(awk '$1 == "0" && $2 == "Dropbox" { print $4 }' "$WORK/emulator.out")
[ -n "$BASE" ] && [ -n "$ID" ] || { echo "the emulator did not start:" >&2; cat "$WORK/emulator.out" >&2; exit 1; }

# Signed in as the browser is: the emulator's consent page, then its token
# endpoint.
REDIRECT=http%3A%2F%2Flocalhost
LOCATION=$(curl -s -o /dev/null -w '%{redirect_url}' \
    "$BASE/oauth/decide?service=0&client_id=$ID&redirect_uri=$REDIRECT&decision=allow")
CODE=${LOCATION##*code=}
TOKEN=$(curl -s -d "grant_type=authorization_code&code=$CODE&client_id=$ID&client_secret=$SECRET&redirect_uri=$REDIRECT" \
    "$BASE/1/oauth2/token" | sed -n 's/.*"access_token":"\([^"]*\)".*/\1/p')
[ -n "$TOKEN" ] || { echo "no access token from the emulator" >&2; exit 1; }
URL="$BASE/1/files/dropbox/large.bin"

python3 - "$RUNS" "$MB" "$WORK" "$DRIVER" "$URL" "$TOKEN" <<'PY'
import os, statistics, subprocess, sys, time
runs, mb, work, driver, url, token = int(sys.argv[1]), int(sys.argv[2]), *sys.argv[3:]
ours_file = os.path.join(work, "device/var/mobile/Library/Caches/com.quorvane.brimlet/0_bench/%/file.bin")
curl_file = os.path.join(work, "curl.bin")
commands = [
    [driver, url, token, os.path.join(work, "device")],
    ["sh", "-c", 'curl -s -o "$1" -H "Authorization: Bearer $2" "$3" && sync "$1"', "sh", curl_file, token, url],
]
outputs = [ours_file, curl_file]
def run(k):
    for f in outputs:
        if os.path.exists(f):
            os.remove(f)
    t0 = time.perf_counter()
    p = subprocess.Popen(commands[k], stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    if status != 0 or os.path.getsize(outputs[k]) != mb << 20:
        sys.exit("run %d of %s did not complete" % (k, commands[k][0]))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024
wall, cpu, peak = ([], []), ([], []), ([], [])
for i in range(runs):
    for k in ((0, 1) if i % 2 == 0 else (1, 0)):
        w, c, m = run(k)
        wall[k].append(w); cpu[k].append(c); peak[k].append(m)
ratio = [c / o for o, c in zip(wall[0], wall[1])]
print("%d paired runs of a %d MiB file; load average %.2f" % (runs, mb, os.getloadavg()[0]))
print("%-22s %9s %9s %10s %9s %10s" % ("", "wall:med", "min", "MiB/s:med", "cpu:med", "peak MiB"))
for k, name in enumerate(("ours (flush, rename)", "curl -o && sync")):
    print("%-22s %8.0fms %8.0fms %10.0f %8.0fms %10.1f" % (name, statistics.median(wall[k]) * 1000,
          min(wall[k]) * 1000, mb / statistics.median(wall[k]), statistics.median(cpu[k]) * 1000, max(peak[k])))
print("throughput, ours/curl's: median %.3f, minimum %.3f" % (statistics.median(ratio), min(ratio)))
PY

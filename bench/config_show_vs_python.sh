#!/bin/sh
# `brimlet config show` against a plain Python peer (plistlib.load, the
# tokens redacted, json.dumps of the same shape), each a whole process, on
# one generated configuration shaped as bench/config_file.cpp makes it: 4
# accounts, each with 200 stored listings of 500 records, 3 of them with a
# 100,000-entry "fh" map. Paired runs (5 unless RUNS says otherwise): the
# median and minimum CPU time of each, the median of the pairs' ratios, and
# the peak resident memory of each.
#   [RUNS=n] [KEEP=dir] bench/config_show_vs_python.sh [path/to/brimlet] [listings-per-account]
set -eu
BRIMLET=${1:-build/release/brimlet}
LISTINGS=${2:-200}
RUNS=${RUNS:-5}
[ "$RUNS" -ge 5 ] 2>/dev/null || { echo "RUNS must be a number of at least 5" >&2; exit 2; }
[ -x "$BRIMLET" ] || { echo "no brimlet at $BRIMLET" >&2; exit 2; }
WORK=$(mktemp -d /tmp/brimlet-config-bench-XXXXXX)
trap 'rm -rf "$WORK"' EXIT INT TERM

cat > "$WORK/make.py" <<'PY'
import datetime, os, plistlib, sys
listings, root = int(sys.argv[1]), sys.argv[2]
epoch = datetime.datetime(2001, 1, 1)
config = {"cz": 0, "ci": 0}
for a in range(4):
    items, fh = {}, {}
    for l in range(listings):
        folder = "/Folder %d" % l
        listing = []
        for e in range(500):
            name = "Document %d.pdf" % e
            rec = [name, epoch + datetime.timedelta(seconds=4e8 + e), e * 1000]
            if e % 10:
                rec.append("rev%d" % (e * 7 + l))
            listing.append(rec)
            if a % 4:
                fh[folder + "/" + name] = "id%d" % (l * 500 + e)
        items[folder] = listing
    config["z%d" % a] = [{"token": "access-%d" % a, "rtoken": "refresh-%d" % a, "uname": "User %d" % a,
                          "uid": str(1000 + a), "path": "/Folder 1", "items": items, "fh": fh}]
path = root + "/var/mobile/Library/Preferences/com.quorvane.brimlet.plist"
os.makedirs(os.path.dirname(path), exist_ok=True)
with open(path, "wb") as f:
    plistlib.dump(config, f, fmt=plistlib.FMT_BINARY, sort_keys=True)
PY

# What `brimlet config show` prints: keys in byte order, texts as they
# are, times in whole seconds (UTC), data in base64, tokens hidden.
cat > "$WORK/peer.py" <<'PY'
import base64, datetime, json, math, plistlib, sys
def plain(v):
    if isinstance(v, dict):
        return {k: "(protected)" if k in ("token", "rtoken") else plain(x) for k, x in v.items()}
    if isinstance(v, list):
        return [plain(x) for x in v]
    if isinstance(v, datetime.datetime):
        return v.strftime("%Y-%m-%dT%H:%M:%SZ")
    if isinstance(v, bytes):
        return base64.b64encode(v).decode()
    if isinstance(v, float) and not math.isfinite(v):
        return None
    return v
with open(sys.argv[1], "rb") as f:
    value = plistlib.load(f)
# dumps rather than dump: dump encodes piece by piece in Python, dumps in C.
sys.stdout.write(json.dumps(plain(value), ensure_ascii=False, separators=(",", ":"), sort_keys=True) + "\n")
PY

# Paired runs, in turns first, so that both see the same load on a shared
# machine; by CPU time (user and system), the steadier measure there. The
# peak resident memory is the largest of each one's runs. Prints, in
# seconds but for the ratio and the memory: brimlet median, minimum,
# python median, minimum, ratio, brimlet peak KiB, python peak KiB.
paired() {
    python3 - "$RUNS" "$@" <<'PY'
import os, resource, statistics, subprocess, sys
runs, args = int(sys.argv[1]), sys.argv[2:]
split = args.index("--")
commands = [args[:split], args[split + 1:]]
def run(cmd):
    # A child of its own so that its peak is not another's.
    pid = os.fork()
    if pid == 0:
        fd = os.open(os.devnull, os.O_WRONLY)
        os.dup2(fd, 1)
        os.execvp(cmd[0], cmd)
    _, status, use = os.wait4(pid, 0)
    if status:
        sys.exit("%s failed" % cmd[0])
    return use.ru_utime + use.ru_stime, use.ru_maxrss
cpu, peak = ([], []), [0, 0]
for i in range(runs):
    for k in ((0, 1) if i % 2 == 0 else (1, 0)):
        c, m = run(commands[k])
        cpu[k].append(c)
        peak[k] = max(peak[k], m)
ratio = statistics.median(p / b for b, p in zip(cpu[0], cpu[1]) if b > 0)
print("%.4f %.4f %.4f %.4f %.2f %d %d" % (statistics.median(cpu[0]), min(cpu[0]), statistics.median(cpu[1]),
      min(cpu[1]), ratio, peak[0], peak[1]))
PY
}

python3 "$WORK/make.py" "$LISTINGS" "$WORK/root"
CONFIG="$WORK/root/var/mobile/Library/Preferences/com.quorvane.brimlet.plist"
# The peer is fair only while both print the same JSON content.
"$BRIMLET" config show --device-root "$WORK/root" > "$WORK/brimlet.json"
python3 "$WORK/peer.py" "$CONFIG" > "$WORK/python.json"
python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1])) != json.load(open(sys.argv[2])))' \
    "$WORK/brimlet.json" "$WORK/python.json" || { echo "brimlet and the peer print different JSON" >&2; exit 1; }
[ -z "${KEEP:-}" ] || cp "$CONFIG" "$WORK/brimlet.json" "$KEEP/"

echo "load: $(uptime)"
echo "$(stat -c %s "$CONFIG") bytes of configuration, $(stat -c %s "$WORK/brimlet.json") bytes of JSON; $RUNS paired runs"
echo "CPU time (user and system): median and minimum; ratio: median of the pairs' python/brimlet; peak RSS"
printf '%10s %10s %10s %10s %7s %12s %12s\n' "brim:med" min "python:med" min ratio "brim:peak" "python:peak"
paired "$BRIMLET" config show --device-root "$WORK/root" -- python3 "$WORK/peer.py" "$CONFIG" |
    awk '{ printf "%8.0fms %8.0fms %8.0fms %8.0fms %6.1fx %9.0f MiB %9.0f MiB\n",
        $1 * 1000, $2 * 1000, $3 * 1000, $4 * 1000, $5, $6 / 1024, $7 / 1024 }'

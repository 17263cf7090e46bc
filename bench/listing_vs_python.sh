#!/bin/sh
# `brimlet listing` against a plain Python peer (json.loads, dates read and
# written in UTC as ours are, a natural sort, the same JSON line per entry
# and the same map of ids; the two outputs are compared before any timing),
# each a whole process, on the same generated reply of every service
# (100,000 entries unless told otherwise), in paired runs (5 unless RUNS
# says otherwise): the median and minimum CPU time of each and their ratio.
# SERVICES may name fewer services (a million entries take minutes each).
#   [RUNS=n] [SERVICES="box gdrive"] bench/listing_vs_python.sh [path/to/brimlet] [entries]
set -eu
BRIMLET=${1:-build/release/brimlet}
ENTRIES=${2:-100000}
RUNS=${RUNS:-5}
[ "$RUNS" -ge 5 ] 2>/dev/null || { echo "RUNS must be a number of at least 5" >&2; exit 2; }
[ -x "$BRIMLET" ] || { echo "no brimlet at $BRIMLET" >&2; exit 2; }
WORK=$(mktemp -d /tmp/brimlet-listing-bench-XXXXXX)
trap 'rm -rf "$WORK"' EXIT INT TERM

cat > "$WORK/make.py" <<'PY'
import json, random, sys
service, count, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rng = random.Random(42)
words = ["report", "Photo", "scan", "Invoice", "notes", "Draft", "backup", "Résumé", "plan", "Übersicht"]
items = []
for i in range(count):
    folder = rng.randrange(10) == 0
    name = "%s %d%s" % (words[rng.randrange(10)], i * 7919 % 1000003, "" if folder else ".pdf")
    size = rng.randrange(100000000)
    rev = str(rng.getrandbits(32))
    if service == "dropbox":
        items.append({"path": "/Work/" + name, "is_dir": folder, "bytes": size, "rev": rev,
                      "modified": "Tue, 05 Feb 2013 10:12:46 +0000", "thumb_exists": False, "icon": "page_white"})
    elif service == "box":
        items.append({"type": "folder" if folder else "file", "id": str(i + 1000), "name": name, "size": size,
                      "sha1": rev, "content_modified_at": "2013-02-05T10:12:46-08:00", "etag": "0"})
    elif service == "gdrive":
        items.append({"mimeType": "application/vnd.google-apps.folder" if folder else "application/pdf",
                      "title": name, "fileSize": str(size), "modifiedDate": "2013-02-05T10:12:46.000Z",
                      "etag": '"e%s"' % rev, "id": "0B%d" % i, "downloadUrl": "https://doc.example/f/%d" % i})
    else:
        item = {"id": "file.%d" % i, "name": name, "size": size, "updated_time": "2013-02-05T10:12:46+0000"}
        if folder:
            item["count"] = 3
        items.append(item)
key = {"dropbox": "contents", "box": "entries", "gdrive": "items", "skydrive": "data"}[service]
with open(path, "w") as f:
    json.dump({key: items}, f, ensure_ascii=False, separators=(",", ":"))
PY

cat > "$WORK/peer.py" <<'PY'
import json, re, sys
from datetime import datetime, timezone
from email.utils import parsedate_to_datetime
service, path = sys.argv[1], sys.argv[2]
key, name, modified, size, rev = {
    "dropbox": ("contents", "path", "modified", "bytes", "rev"),
    "box": ("entries", "name", "content_modified_at", "size", "sha1"),
    "gdrive": ("items", "title", "modifiedDate", "fileSize", "etag"),
    "skydrive": ("data", "name", "updated_time", "size", None)}[service]
# Dates as ours writes them: read in the service's format, written in UTC.
read_date = parsedate_to_datetime if service == "dropbox" else datetime.fromisoformat
def utc(text):
    try:
        return read_date(text).astimezone(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    except (TypeError, ValueError):
        return "2001-01-01T00:00:00Z"
split = re.compile(r"(\d+)")
def natural(s):
    return [int(t) if t.isdigit() else t.lower() for t in split.split(s)]
def folder(i):
    return bool(i.get("is_dir")) or i.get("type") == "folder" or \
        i.get("mimeType") == "application/vnd.google-apps.folder" or "count" in i
with open(path, "rb") as f:
    items = json.loads(f.read())[key]
rows = [(not folder(i), i[name].rsplit("/", 1)[-1], i) for i in items]
rows.sort(key=lambda r: (r[0], natural(r[1])))
out = sys.stdout
for file, n, i in rows:
    line = {"name": n, "folder": not file, "modified": utc(i.get(modified)), "size": int(i.get(size, 0)),
            "revision": i.get(rev, False) if rev and file else False}
    if file and "downloadUrl" in i:
        line["url"] = i["downloadUrl"]
    out.write(json.dumps(line, ensure_ascii=False, separators=(",", ":")) + "\n")
# A service that names its items by id: each path's id, as the browser
# keeps them, in the byte order of the paths; a name listed twice keeps the
# id listed last.
if service != "dropbox":
    ids = {}
    for i in items:
        if "id" in i:
            ids["/Work/" + i[name]] = i["id"]
    out.write(json.dumps({"fh": dict(sorted(ids.items()))}, ensure_ascii=False, separators=(",", ":")) + "\n")
PY

# The interpreter itself, not a launcher that finds it, is what is timed.
PYTHON=$(python3 -c 'import sys; print(sys.executable)')

# Paired runs: each pair runs both commands (in turns first), so that both
# see the same load on a shared machine. By CPU time (user and system), the
# steadier measure there: the median and minimum of each, and the median of
# the pairs' ratios; the median wall times beside them. Prints, in seconds
# but for the ratio: brimlet median, minimum, python median, minimum, ratio,
# brimlet wall, python wall.
paired() {
    python3 - "$RUNS" "$@" <<'PY'
import resource, statistics, subprocess, sys, time
runs, args = int(sys.argv[1]), sys.argv[2:]
split = args.index("--")
commands = [args[:split], args[split + 1:]]
def run(cmd):
    r0 = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, check=True)
    t = time.perf_counter() - t0
    r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
    return t, (r1.ru_utime - r0.ru_utime) + (r1.ru_stime - r0.ru_stime)
cpu, wall = ([], []), ([], [])
for i in range(runs):
    for k in ((0, 1) if i % 2 == 0 else (1, 0)):
        t, c = run(commands[k])
        wall[k].append(t)
        cpu[k].append(c)
ratio = statistics.median(p / b for b, p in zip(cpu[0], cpu[1]) if b > 0)
print("%.4f %.4f %.4f %.4f %.2f %.4f %.4f" % (statistics.median(cpu[0]), min(cpu[0]), statistics.median(cpu[1]),
      min(cpu[1]), ratio, statistics.median(wall[0]), statistics.median(wall[1])))
PY
}

echo "$RUNS paired runs; CPU time (user and system): median and minimum; ratio: median of the pairs' python/brimlet"
printf '%-9s %8s %10s %10s %10s %10s %7s %10s %10s\n' service entries "brim:med" min "python:med" min ratio \
    "wall:brim" python
for svc in ${SERVICES:-dropbox box gdrive skydrive}; do
    python3 "$WORK/make.py" "$svc" "$ENTRIES" "$WORK/$svc.json"
    # Both must do the same work: their outputs are compared first.
    "$BRIMLET" listing "$svc" "$WORK/$svc.json" --folder /Work > "$WORK/ours.txt"
    "$PYTHON" "$WORK/peer.py" "$svc" "$WORK/$svc.json" > "$WORK/peer.txt"
    cmp -s "$WORK/ours.txt" "$WORK/peer.txt" || { echo "$svc: the two outputs differ" >&2; exit 1; }
    r=$(paired "$BRIMLET" listing "$svc" "$WORK/$svc.json" --folder /Work -- "$PYTHON" "$WORK/peer.py" "$svc" "$WORK/$svc.json")
    echo "$svc $ENTRIES $r" | awk '{ printf "%-9s %8s %8.0fms %8.0fms %8.0fms %8.0fms %6.1fx %8.0fms %8.0fms\n",
        $1, $2, $3 * 1000, $4 * 1000, $5 * 1000, $6 * 1000, $7, $8 * 1000, $9 * 1000 }'
done

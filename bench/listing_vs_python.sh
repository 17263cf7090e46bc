#!/bin/sh
# `brimlet listing` against a plain Python peer (json.loads, a natural sort,
# one JSON line per entry), each a whole process, on the same generated
# 100,000-entry reply of every service. Prints the best of three runs of
# each and the ratio.
#   bench/listing_vs_python.sh [path/to/brimlet] [entries]
set -eu
BRIMLET=${1:-build/release/brimlet}
ENTRIES=${2:-100000}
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
service, path = sys.argv[1], sys.argv[2]
key, name, modified, size, rev = {
    "dropbox": ("contents", "path", "modified", "bytes", "rev"),
    "box": ("entries", "name", "content_modified_at", "size", "sha1"),
    "gdrive": ("items", "title", "modifiedDate", "fileSize", "etag"),
    "skydrive": ("data", "name", "updated_time", "size", None)}[service]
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
    line = {"name": n, "folder": not file, "modified": i.get(modified), "size": int(i.get(size, 0)),
            "revision": i.get(rev, False) if rev else False}
    if "downloadUrl" in i:
        line["url"] = i["downloadUrl"]
    out.write(json.dumps(line, ensure_ascii=False) + "\n")
PY

# Best wall time and best CPU time (user and system) of three runs of a
# command, in seconds. On a busy machine the CPU time is the steadier one.
best() {
    python3 - "$@" <<'PY'
import resource, subprocess, sys, time
wall = cpu = None
for _ in range(3):
    r0 = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.perf_counter()
    subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
    t = time.perf_counter() - t0
    r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
    c = (r1.ru_utime - r0.ru_utime) + (r1.ru_stime - r0.ru_stime)
    wall = t if wall is None or t < wall else wall
    cpu = c if cpu is None or c < cpu else cpu
print("%.4f %.4f" % (wall, cpu))
PY
}

printf '%-9s %8s %10s %10s %7s %10s %10s %7s\n' service entries brimlet python ratio "cpu:brim" python ratio
for svc in dropbox box gdrive skydrive; do
    python3 "$WORK/make.py" "$svc" "$ENTRIES" "$WORK/$svc.json"
    b=$(best "$BRIMLET" listing "$svc" "$WORK/$svc.json" --folder /Work)
    p=$(best python3 "$WORK/peer.py" "$svc" "$WORK/$svc.json")
    echo "$svc $ENTRIES $b $p" | awk '{ printf "%-9s %8s %8.0fms %8.0fms %6.1fx %8.0fms %8.0fms %6.1fx\n",
        $1, $2, $3 * 1000, $5 * 1000, $5 / $3, $4 * 1000, $6 * 1000, $6 / $4 }'
done

/*
 * Holds the whole browser client as one string literal and hands it out unchanged, so the key is
 * not written into it: the script reads the key from the address and adds it to its requests.
 * Actions and the timer's refreshes are chained on one promise, so a line typed while another runs
 * waits for its turn. A refresh asks /state for the entries after the last one shown, appends
 * them, and loads a new picture only when the frame number differs from the one on display. That
 * number starts at -1, so the first answer loads the picture too.
 */
#include "brimlet/serve/page.h"

namespace brimlet::serve {

namespace {

// Every request carries the key that came in the page's own address.
// Pointer: a short press is a tap, a press held 0.6 s a long press, a
// mostly horizontal drag a swipe of the row where it began.
constexpr std::string_view kPage = R"PAGE(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Brimlet device</title>
<style>
  body { font: 14px/1.4 "DejaVu Sans", sans-serif; margin: 16px; background: #e9ebee; color: #222; }
  main { display: flex; gap: 20px; align-items: flex-start; }
  #device { padding: 14px; background: #1d1f22; border-radius: 22px; box-shadow: 0 4px 18px #0004; }
  #screen { display: block; cursor: pointer; user-select: none; -webkit-user-drag: none; background: #fff; }
  #side { flex: 1; min-width: 320px; max-width: 640px; }
  #bar { display: flex; gap: 8px; margin-bottom: 8px; }
  #line { flex: 1; font: 13px "DejaVu Sans Mono", monospace; padding: 5px; }
  button { padding: 5px 12px; }
  #log { background: #fff; border: 1px solid #ccc; height: 70vh; overflow: auto; padding: 6px 8px;
         font: 12px/1.35 "DejaVu Sans Mono", monospace; white-space: pre-wrap; margin: 0; }
  .act { color: #0b5cad; font-weight: bold; } .err { color: #b3261e; }
  #status { color: #666; font-size: 12px; margin-top: 4px; }
</style>
</head>
<body>
<main>
  <div id="device"><img id="screen" alt="the device's screen" draggable="false"></div>
  <div id="side">
    <div id="bar">
      <button id="rotate" type="button">Rotate</button>
      <button id="print" type="button">Print screen</button>
    </div>
    <form id="form" style="display:flex; gap:8px; margin-bottom:8px">
      <input id="line" autocomplete="off" spellcheck="false" placeholder='a script action, e.g. tap item "Cancel"'>
      <button id="run" type="submit">Run</button>
    </form>
    <pre id="log"></pre>
    <div id="status"></div>
  </div>
</main>
<script>
"use strict";
const key = new URLSearchParams(location.search).get("key") || "";
const withKey = (path) => path + (path.includes("?") ? "&" : "?") + "key=" + encodeURIComponent(key);
const screen = document.getElementById("screen"), log = document.getElementById("log");
const status = document.getElementById("status");
let frame = -1, logged = 0, queue = Promise.resolve();

function show(entry) {
  const act = document.createElement("div");
  act.className = "act";
  act.textContent = "> " + entry.line;
  log.appendChild(act);
  if (entry.output) log.appendChild(document.createTextNode(entry.output.endsWith("\n") ? entry.output : entry.output + "\n"));
  if (entry.error) {
    const e = document.createElement("div");
    e.className = "err";
    e.textContent = "error: " + entry.error;
    log.appendChild(e);
  }
  log.scrollTop = log.scrollHeight;
}

async function refresh() {
  const r = await fetch(withKey("/state?after=" + logged), {cache: "no-store"});
  if (!r.ok) { status.textContent = "the device answered " + r.status; return; }
  const s = await r.json();
  for (const e of s.log) { show(e); logged = e.number; }
  if (s.frame !== frame) {
    frame = s.frame;
    screen.style.width = s.width + "px";
    screen.style.height = s.height + "px";
    screen.src = withKey("/screen.png?frame=" + s.frame);
  }
  status.textContent = s.width + " x " + s.height + " points, frame " + s.frame;
}

function act(line) {
  queue = queue.then(async () => {
    const r = await fetch(withKey("/action"), {method: "POST", headers: {"Content-Type": "text/plain"}, body: line});
    if (!r.ok) status.textContent = "the device answered " + r.status;
    await refresh();
  }).catch((e) => { status.textContent = String(e); });
  return queue;
}

let press = null;
screen.addEventListener("pointerdown", (e) => {
  e.preventDefault();
  press = {x: Math.round(e.offsetX), y: Math.round(e.offsetY), t: performance.now()};
});
screen.addEventListener("pointerup", (e) => {
  if (!press) return;
  const dx = Math.round(e.offsetX) - press.x, dy = Math.round(e.offsetY) - press.y;
  const held = performance.now() - press.t, p = press;
  press = null;
  if (Math.abs(dx) >= 30 && Math.abs(dx) > 2 * Math.abs(dy)) act("swipe at " + p.x + " " + p.y);
  else if (Math.abs(dx) < 10 && Math.abs(dy) < 10) act((held >= 600 ? "longpress at " : "tap at ") + p.x + " " + p.y);
});
screen.addEventListener("pointerleave", () => { press = null; });
document.getElementById("rotate").addEventListener("click", () => act("rotate"));
document.getElementById("print").addEventListener("click", () => act("print screen"));
document.getElementById("form").addEventListener("submit", (e) => {
  e.preventDefault();
  const input = document.getElementById("line");
  const line = input.value.trim();
  if (line) act(line);
  input.value = "";
});
refresh();
setInterval(() => { queue = queue.then(refresh).catch(() => {}); }, 400);
</script>
</body>
</html>
)PAGE";

}  // namespace

// The view points at a literal that lives as long as the program, so a caller may keep it. The
// script sends the point where the press began: a drag from 100,200 to 60,210 has dx -40 and dy
// 10, passes both 40 >= 30 and 40 > 20, and becomes "swipe at 100 200". A sideways move of 15 is
// too long for a tap and too short for a swipe, so nothing is sent, nor for a press that leaves
// the picture before release. Offsets match device points because the picture is sized from the
// width and height in /state.
std::string_view pageHTML() { return kPage; }

}  // namespace brimlet::serve

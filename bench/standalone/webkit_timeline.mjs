// WebKit's own timeline of the editor page's load in the real program: connects to WebKitGTK's
// remote inspector (the program started with WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:PORT), has
// the page loaded again with the timeline recording, and stops once the program's log holds one
// more "Standalone: editor drawn" line than before. Prints one JSON line: the time of each kind
// of record on the page's main thread (its own time, nested records taken out), and the marks of
// the load (ms from the first record): the module run, the host's state handled, and the end of
// the first paint after it, which shows the editor.
//   node --experimental-websocket bench/standalone/webkit_timeline.mjs PORT LOG [limit s]
// Run by webkit_timeline.sh.
import { readFileSync } from 'node:fs';

const [port, log, limitArg] = process.argv.slice(2);
if (!port || !log) {
  console.error('usage: webkit_timeline.mjs PORT LOG [limit s]');
  process.exit(2);
}
const limitMs = Number(limitArg ?? 60) * 1000;
const drawnLines = () => {
  try {
    return readFileSync(log, 'utf8').split('\n').filter((l) => l.includes('Standalone: editor drawn')).length;
  } catch {
    return 0;
  }
};

// The program's hidden starter view (about:blank) is an inspectable page too: the editor is the
// one whose address is the program's own scheme, found in the inspector's list of targets.
const listing = await (await fetch(`http://127.0.0.1:${port}/`)).text();
const socket = [...listing.matchAll(/targeturl">([^<]*)<[\s\S]*?\/socket\/(\d+\/\d+)\/WebPage/g)].find((m) => m[1].startsWith('kelvorin:'))?.[2];
if (!socket) {
  console.error('webkit_timeline: the inspector lists no editor page');
  process.exit(1);
}
const ws = new WebSocket(`ws://127.0.0.1:${port}/socket/${socket}/WebPage`);
let nextId = 0;
let target = null;
const answers = new Map();
const records = [];
let gotTarget;
const targetKnown = new Promise((resolve) => (gotTarget = resolve));
ws.onmessage = (event) => {
  const m = JSON.parse(event.data);
  if (m.method === 'Target.targetCreated' && !target) {
    target = m.params.targetInfo.targetId;
    gotTarget();
  } else if (m.method === 'Target.dispatchMessageFromTarget') {
    const inner = JSON.parse(m.params.message);
    if (inner.id && answers.has(inner.id)) {
      answers.get(inner.id)(inner);
      answers.delete(inner.id);
    } else if (inner.method === 'Timeline.eventRecorded') {
      records.push(inner.params.record);
    }
  }
};
// Commands go to the page's target inside the connection's own messages.
const send = (method, params = {}) =>
  new Promise((resolve, reject) => {
    const id = ++nextId;
    answers.set(id, (answer) => (answer.error ? reject(new Error(`${method}: ${answer.error.message}`)) : resolve(answer.result)));
    ws.send(JSON.stringify({ id: ++nextId, method: 'Target.sendMessageToTarget', params: { targetId: target, message: JSON.stringify({ id, method, params }) } }));
  });

const limit = setTimeout(() => {
  console.error('webkit_timeline: no editor drawn again within the limit');
  process.exit(1);
}, limitMs);
await new Promise((resolve, reject) => {
  ws.onopen = resolve;
  ws.onerror = () => reject(new Error(`no inspector at port ${port}`));
});
await targetKnown;
// The timeline's clock runs only once the inspector says it is set up.
for (const method of ['Inspector.enable', 'Page.enable', 'Inspector.initialized']) await send(method);
await send('Timeline.setInstruments', { instruments: ['Timeline'] });
await send('Timeline.enable');
// A recording that starts with the next load of the page, from its first task.
await send('Timeline.setAutoCaptureEnabled', { enabled: true });
const before = drawnLines();
await send('Page.reload', { ignoreCache: true });
while (drawnLines() <= before) await new Promise((resolve) => setTimeout(resolve, 20));
await send('Timeline.stop');
clearTimeout(limit);
ws.close();

const ms = (r) => ((r.endTime ?? r.startTime) - r.startTime) * 1000;
// Every record, nested ones included, in the order they began.
const flat = [];
const collect = (r) => {
  flat.push(r);
  (r.children ?? []).forEach(collect);
};
records.forEach(collect);
// A record's own time: its time less its nested records'.
const self = {};
for (const r of flat) {
  const nested = (r.children ?? []).reduce((sum, c) => sum + ms(c), 0);
  self[r.type] = (self[r.type] ?? 0) + ms(r) - nested;
}
const start = Math.min(...records.map((r) => r.startTime));
const at = (r) => (r.startTime - start) * 1000;
const module = flat.find((r) => r.type === 'EvaluateScript' && ms(r) > 5);
// The host's state is handled in one long task after the module: the longest call.
const state = flat.filter((r) => r.type === 'FunctionCall' && (!module || at(r) > at(module))).reduce((a, b) => (ms(b) > ms(a) ? b : a), { startTime: start, endTime: start });
const shown = flat.find((r) => r.type === 'Paint' && r.startTime > (state.endTime ?? state.startTime));
const round = (v) => Math.round(v * 10) / 10;
console.log(JSON.stringify({
  self: Object.fromEntries(Object.entries(self).filter(([, v]) => v >= 0.5).map(([k, v]) => [k, round(v)])),
  marks: {
    module: module ? round(at(module)) : null,
    moduleMs: module ? round(ms(module)) : null,
    state: round(at(state)),
    stateMs: round(ms(state)),
    shown: shown ? round(at(shown) + ms(shown)) : null,
    shownPaintMs: shown ? round(ms(shown)) : null,
  },
}));

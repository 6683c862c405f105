// How each web page lays out in a running Chromium, through its DevTools
// protocol, in a window WIDTH px wide: for each URL, one line
// "URL SCROLL-WIDTH WINDOW-WIDTH NARROWEST-COLUMN".
//   node --experimental-websocket page_layout.js DEVTOOLS-PORT WIDTH URL...
// Chromium is started by the caller with --remote-debugging-port (headless,
// its window is at least 500 px: the page's width is set through the
// protocol); the pages refuse frames, so each is opened alone.
'use strict';

const [port, width, ...urls] = process.argv.slice(2);

// The page's own measure: how wide its content is, and its narrowest
// column (PAPPL's grid: col-1 to col-12), after the page has loaded.
const measure = `(() => {
  const columns = Array.from(document.getElementsByTagName('div')).filter((c) => /\\bcol-/.test(c.className));
  const narrowest = Math.min(window.innerWidth, ...columns.map((c) => c.getBoundingClientRect().width));
  return [document.documentElement.scrollWidth, window.innerWidth, Math.floor(narrowest)].join(' ');
})()`;

async function main() {
  const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
  const page = targets.find((t) => t.type === 'page');
  if (!page) throw new Error('no page in the browser');
  const socket = new WebSocket(page.webSocketDebuggerUrl);
  await new Promise((resolve, reject) => {
    socket.onopen = resolve;
    socket.onerror = () => reject(new Error('no DevTools connection'));
  });
  let next = 0;
  const waiting = new Map();
  let loaded = null;
  socket.onmessage = (event) => {
    const message = JSON.parse(event.data);
    if (message.id !== undefined && waiting.has(message.id)) {
      waiting.get(message.id)(message);
      waiting.delete(message.id);
    } else if (message.method === 'Page.loadEventFired' && loaded) {
      loaded();
    }
  };
  const call = (method, params = {}) =>
    new Promise((resolve) => {
      const id = ++next;
      waiting.set(id, resolve);
      socket.send(JSON.stringify({id, method, params}));
    });
  await call('Page.enable');
  await call('Emulation.setDeviceMetricsOverride', {width: Number(width), height: 900, deviceScaleFactor: 1, mobile: false});
  for (const url of urls) {
    const load = new Promise((resolve) => (loaded = resolve));
    await call('Page.navigate', {url});
    await load;
    const answer = await call('Runtime.evaluate', {expression: measure, returnByValue: true});
    if (!answer.result || !answer.result.result) throw new Error(`${url}: ${JSON.stringify(answer)}`);
    console.log(`${url} ${answer.result.result.value}`);
  }
  socket.close();
}

main().catch((error) => {
  console.error(`page_layout: ${error.message}`);
  process.exit(1);
});

// A file of its own: the client's content policy runs only scripts from the page's origin, never inline ones.
// Round trips of one host command over the script bridge, timed in the page. The result goes back
// over the same bridge as an append_app_log call, which the harness reads.
(() => {
  const post = (message) => window.webkit.messageHandlers.norvik.postMessage(JSON.stringify(message));
  const waiting = new Map();
  window.addEventListener("norvik-host", (event) => {
    const done = waiting.get(event.detail && event.detail.id);
    if (done) { waiting.delete(event.detail.id); done(); }
  });
  let next = 1;
  const call = (cmd, args) => new Promise((resolve) => {
    const id = next++;
    waiting.set(id, resolve);
    post({ id, cmd, args });
  });
  // The page clock is coarse (whole milliseconds in WebKit), so each sample is a batch of calls.
  const batches = 100, perBatch = 20;
  (async () => {
    for (let i = 0; i < 50; i++) await call("get_machine_id", {});  // warm-up
    const times = [];
    for (let b = 0; b < batches; b++) {
      const start = performance.now();
      for (let i = 0; i < perBatch; i++) await call("get_machine_id", {});
      times.push((performance.now() - start) / perBatch);
    }
    times.sort((a, b) => a - b);
    const rounds = batches * perBatch;
    const median = times[Math.floor(times.length / 2)];
    const p90 = times[Math.floor(times.length * 0.9)];
    document.getElementById("state").textContent = "done";
    post({ id: 0, cmd: "append_app_log", args: { message: "bridge round trip", metadata: { rounds, median_ms: median, p90_ms: p90 } } });
  })();
})();

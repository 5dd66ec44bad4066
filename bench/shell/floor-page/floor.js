// A file of its own: the shell's content policy runs only scripts from the page's origin.
// The second floor of the shell bench: no framework, only the client's idle work. In the client's
// shell it keeps the same timers and makes the same host commands and service calls as the client
// at rest: the 15-second tick (decision and run-state save), the 10-second activity sample and
// poll, the 60-second synchronisation (state, queue flush, heartbeat, host incidents) and, while
// use is allowed, the counted minute. Whatever the client costs beyond this is its own doing.
(() => {
  // The client's build settings for the local stand-in; the bench's proxy passes them on.
  const SERVICE = "http://127.0.0.1:54321";
  const KEY = "sb_publishable_NorvikLocalDevelopmentOnly_Key1";
  const QUEUES = ["usage_queue.json", "usage_log_queue.json", "checklist_queue.json", "time_request_queue.json",
    "policy_event_queue.json"];

  const waiting = new Map();
  let nextId = 1;
  window.addEventListener("norvik-host", (event) => {
    const message = event.detail;
    const done = message && waiting.get(message.id);
    if (!done) return;
    waiting.delete(message.id);
    done(message.ok === true ? message.value : null);
  });
  const host = (cmd, args = {}) => new Promise((resolve) => {
    const id = nextId++;
    waiting.set(id, resolve);
    window.webkit.messageHandlers.norvik.postMessage(JSON.stringify({ id, cmd, args }));
  });

  let identity = {};
  const rpc = (name, params) => fetch(`${SERVICE}/rest/v1/rpc/${name}`, {
    method: "POST",
    headers: { apikey: KEY, Authorization: `Bearer ${KEY}`, "Content-Type": "application/json", "Content-Profile": "public" },
    body: JSON.stringify({ ...identity, ...params }),
  }).then((response) => response.text()).then((text) => (text ? JSON.parse(text) : null)).catch(() => null);

  const pad = (n) => String(n).padStart(2, "0");
  const today = (at) => `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`;
  const clock = document.getElementById("clock");
  const state = document.getElementById("state");
  let allowed = false;

  function tick() {
    const now = new Date();
    const text = `${pad(now.getHours())}:${pad(now.getMinutes())}`;
    // Painted only when it reads differently, as the client's screens do.
    if (clock.textContent !== text) clock.textContent = text;
    void host("write_app_json", { file: "run_state.json", value: { lastAliveAt: now.toISOString() } });
  }

  async function sync() {
    void host("take_host_incidents");
    const answer = await rpc("get_client_state", { p_target_date: today(new Date()) });
    if (answer && answer.success === true) {
      allowed = true;
      void host("write_app_json", { file: "policy_cache.json", value: answer });
    }
    for (const file of QUEUES) await host("read_app_json", { file });
    void rpc("client_heartbeat", { p_device_time: new Date().toISOString() });
  }

  async function poll() {
    const answer = await rpc("client_poll", {});
    if (answer && answer.pc && answer.pc.forced_lock === true) allowed = false;
  }

  function minute() {
    if (!allowed) return;
    void rpc("client_increment_usage_daily", { p_usage_date: today(new Date()), p_minutes: 1, p_request_id: crypto.randomUUID() });
    void host("write_app_json", { file: "run_state.json", value: { lastAliveAt: new Date().toISOString() } });
  }

  (async () => {
    const [config, hardwareId] = await Promise.all([host("read_app_json", { file: "config.json" }), host("get_hardware_id")]);
    tick();
    setInterval(tick, 15_000);
    if (!config || typeof config.pcId !== "string") {
      state.textContent = "등록되지 않음";
      return;
    }
    state.textContent = "등록됨";
    identity = { p_pc_id: config.pcId, p_machine_id: config.machineId };
    if (typeof hardwareId === "string") identity.p_hardware_id = hardwareId;
    void sync();
    void poll();
    setInterval(() => void sync(), 60_000);
    setInterval(() => void poll(), 10_000);
    setInterval(() => void host("get_active_window"), 10_000);
    setInterval(minute, 60_000);
  })();
})();

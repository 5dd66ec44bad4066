// A file of its own: the shell's content policy runs only scripts from the page's origin.
// The second floor of the shell bench: no framework, only the client's idle work. In the client's
// shell it keeps the same timers and makes the same host commands and service calls as the client
// at rest: the 15-second tick (decision and run-state save), the 10-second activity sample, the
// poll, the 60-second synchronisation (state, queue flush, host incidents) and, while use is
// allowed, the counted minute. Like the client it keeps the service's push socket on the PC's topic
// (a join, a heartbeat every 25 s, a new socket after a loss): while joined it polls every 60 s and
// the poll carries the heartbeat; otherwise it polls every 10 s and sends the heartbeat with the
// synchronisation. Whatever the client costs beyond this is its own doing.
(() => {
  // The client's build settings for the local stand-in; the bench's proxy passes them on.
  const SERVICE = "http://127.0.0.1:54321";
  const KEY = "sb_publishable_NorvikLocalDevelopmentOnly_Key1";
  const QUEUES = ["usage_queue.json", "usage_log_queue.json", "checklist_queue.json", "time_request_queue.json",
    "policy_event_queue.json", "group_usage_queue.json"];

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

  // The push: only ever a reason to poll now.
  const TOPIC = /^device:[0-9a-f]{32,128}$/;
  let topic = null;
  let socket = null;
  let joined = false;
  let ref = 0;
  let pollTimer;
  let retryMs = 1_000;

  function restartPoll() {
    clearInterval(pollTimer);
    void poll();
    pollTimer = setInterval(() => void poll(), joined ? 60_000 : 10_000);
  }

  function setJoined(value) {
    if (joined === value) return;
    joined = value;
    restartPoll();
  }

  function connect() {
    const ws = new WebSocket(`${SERVICE.replace(/^http/, "ws")}/realtime/v1/websocket?apikey=${KEY}&vsn=1.0.0`);
    const channel = `realtime:${topic}`;
    const send = (message) => {
      ref += 1;
      ws.send(JSON.stringify({ payload: {}, ...message, ref: String(ref) }));
      return String(ref);
    };
    let joinRef = "";
    let unanswered = null;
    let beat;
    const lost = () => {
      if (socket !== ws) return;
      socket = null;
      clearInterval(beat);
      setJoined(false);
      setTimeout(connect, retryMs);
      retryMs = Math.min(retryMs * 2, 60_000);
    };
    socket = ws;
    ws.addEventListener("open", () => {
      joinRef = send({ topic: channel, event: "phx_join", payload: { config: { private: false } } });
      beat = setInterval(() => {
        if (unanswered !== null) ws.close();
        else unanswered = send({ topic: "phoenix", event: "heartbeat" });
      }, 25_000);
    });
    ws.addEventListener("message", (event) => {
      let message;
      try {
        message = JSON.parse(event.data);
      } catch {
        return;
      }
      if (message.topic === "phoenix" && message.ref === unanswered) unanswered = null;
      else if (message.topic === channel && message.event === "phx_reply" && message.ref === joinRef) {
        retryMs = 1_000;
        setJoined(message.payload && message.payload.status === "ok");
      } else if (joined && message.topic === channel && message.event === "broadcast") void poll();
    });
    ws.addEventListener("close", lost);
    ws.addEventListener("error", lost);
  }

  function follow(next) {
    if (typeof next !== "string" || !TOPIC.test(next) || next === topic || topic !== null) return;
    topic = next;
    connect();
  }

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
      follow(answer.pushTopic);
    }
    // Each queue is read and written back, an empty list included, as the client's flush does.
    for (const file of QUEUES) {
      const entries = await host("read_app_json", { file });
      await host("write_app_json", { file, value: Array.isArray(entries) ? entries : [] });
    }
    if (!joined) void rpc("client_heartbeat", { p_device_time: new Date().toISOString() });
  }

  async function poll() {
    const answer = await rpc("client_poll", joined ? { p_heartbeat: true, p_device_time: new Date().toISOString() } : {});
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
    restartPoll();
    setInterval(() => void sync(), 60_000);
    setInterval(() => void host("get_active_window"), 10_000);
    setInterval(minute, 60_000);
  })();
})();

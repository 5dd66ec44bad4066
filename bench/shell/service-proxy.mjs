// A counting HTTP proxy between the measured client and the service stand-in. The client is built
// with a fixed service address; pointed at this proxy (http_proxy), its calls reach the stand-in
// that the bench started on free ports, whatever address they name. Each request is written to the
// log as "<epoch ms> <method> <path>" before it is passed on, so the bench can count calls per minute.
// The push socket passes too, as a tunnel (CONNECT) or as an upgraded request; its messages are not
// calls and are not logged.
//
//   node service-proxy.mjs TARGET_URL LOG_FILE
// Prints the port it listens on (127.0.0.1, chosen by the system) as its first line.
import { appendFileSync } from "node:fs";
import http from "node:http";
import net from "node:net";

const [target, logFile] = process.argv.slice(2);
if (!target || !logFile) {
  console.error("usage: service-proxy.mjs TARGET_URL LOG_FILE");
  process.exit(2);
}
const upstream = new URL(target);
const agent = new http.Agent({ keepAlive: true });

const server = http.createServer((req, res) => {
  // A proxy request names the whole address; a direct one only the path.
  const incoming = new URL(req.url ?? "/", `http://${req.headers.host ?? "localhost"}`);
  const path = incoming.pathname + incoming.search;
  appendFileSync(logFile, `${Date.now()} ${req.method} ${incoming.pathname}\n`);
  const headers = { ...req.headers, host: upstream.host };
  delete headers["proxy-connection"];
  const out = http.request(
    { agent, hostname: upstream.hostname, port: upstream.port, method: req.method, path, headers },
    (answer) => {
      res.writeHead(answer.statusCode ?? 502, answer.headers);
      answer.pipe(res);
    },
  );
  out.on("error", (error) => {
    if (!res.headersSent) res.writeHead(502, { "content-type": "text/plain" });
    res.end(`proxy: ${error.message}`);
  });
  req.pipe(out);
});

/** Joins two sockets both ways; either end closing closes the other. */
function splice(a, b) {
  a.on("error", () => b.destroy());
  b.on("error", () => a.destroy());
  a.pipe(b);
  b.pipe(a);
}

// A tunnel to the stand-in, whatever address the client named.
server.on("connect", (req, client, head) => {
  appendFileSync(logFile, `${Date.now()} CONNECT ${req.url}\n`);
  const up = net.connect(Number(upstream.port), upstream.hostname, () => {
    client.write("HTTP/1.1 200 Connection Established\r\n\r\n");
    if (head.length) up.write(head);
    splice(client, up);
  });
  up.on("error", () => client.destroy());
});

// A socket asked for through the proxy without a tunnel: the request goes on as it came.
server.on("upgrade", (req, client, head) => {
  const incoming = new URL(req.url ?? "/", `http://${req.headers.host ?? "localhost"}`);
  appendFileSync(logFile, `${Date.now()} ${req.method} ${incoming.pathname}\n`);
  const up = net.connect(Number(upstream.port), upstream.hostname, () => {
    const headers = { ...req.headers, host: upstream.host };
    delete headers["proxy-connection"];
    const lines = Object.entries(headers).map(([name, value]) => `${name}: ${value}`);
    up.write(`${req.method} ${incoming.pathname}${incoming.search} HTTP/1.1\r\n${lines.join("\r\n")}\r\n\r\n`);
    if (head.length) up.write(head);
    splice(client, up);
  });
  up.on("error", () => client.destroy());
});

server.listen(0, "127.0.0.1", () => {
  console.log(server.address().port);
});

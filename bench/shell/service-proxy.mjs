// A counting HTTP proxy between the measured client and the service stand-in. The client is built
// with a fixed service address; pointed at this proxy (http_proxy), its calls reach the stand-in
// that the bench started on free ports, whatever address they name. Each request is written to the
// log as "<epoch ms> <method> <path>" before it is passed on, so the bench can count calls per minute.
//
//   node service-proxy.mjs TARGET_URL LOG_FILE
// Prints the port it listens on (127.0.0.1, chosen by the system) as its first line.
import { appendFileSync } from "node:fs";
import http from "node:http";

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

server.listen(0, "127.0.0.1", () => {
  console.log(server.address().port);
});

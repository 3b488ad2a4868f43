// A loopback proxy in front of the gateway that delays only the `server_clock` call, per user (the
// `sub` of the caller's JWT), on the way in and on the way out. Everything else, realtime
// WebSockets included, passes straight through; the app configuration names the proxy. Every
// clock call is logged with the delays it really got, on this process's monotonic clock.
import { createServer, request as httpRequest } from "node:http";
import { connect } from "node:net";

const sleep = (ms) =>
  ms > 0 ? new Promise((resolve) => setTimeout(resolve, ms)) : null;

function userOf(authorization) {
  const token = /^Bearer (.+)$/.exec(authorization ?? "")?.[1];
  try {
    return (
      JSON.parse(Buffer.from(token.split(".")[1], "base64url")).sub ?? null
    );
  } catch {
    return null;
  }
}

async function bodyOf(stream) {
  const chunks = [];
  for await (const chunk of stream) chunks.push(chunk);
  return Buffer.concat(chunks);
}

const hopByHop = new Set([
  "connection",
  "keep-alive",
  "transfer-encoding",
  "content-length",
]);

// The answer's headers (CORS included) for a body the proxy sends whole.
function passedHeaders(answer, bytes) {
  const headers = Object.fromEntries(
    Object.entries(answer.headers).filter(([k]) => !hopByHop.has(k)),
  );
  headers["content-length"] = String(bytes.length);
  return headers;
}

/**
 * `delays(user)` answers { request, response } in milliseconds for one clock call of that user.
 * Resolves with { port, log, close }; `log` holds per call the user, its arrival, the server's
 * answer, and the delays on the way in, upstream and on the way out.
 */
export function startClockProxy({ port, target, delays }) {
  const upstream = new URL(target);
  const log = [];
  const tunnels = new Set();
  const server = createServer(async (req, res) => {
    const forward = (body) =>
      new Promise((resolve, reject) => {
        const out = httpRequest(
          {
            host: upstream.hostname,
            port: upstream.port,
            method: req.method,
            path: req.url,
            headers: req.headers,
          },
          resolve,
        );
        out.on("error", reject);
        if (body) out.end(body);
        else req.pipe(out);
      });
    const isClock =
      req.method === "POST" && req.url.startsWith("/rest/v1/rpc/server_clock");
    try {
      // The gateway names itself in the app's configuration: the apps must stay behind the proxy.
      if (req.url === "/app-config.json" && req.method === "GET") {
        const answer = await forward(null);
        const config = JSON.parse(await bodyOf(answer));
        const own = server.address();
        config.url = `http://${own.address}:${own.port}`;
        const bytes = Buffer.from(JSON.stringify(config));
        res.writeHead(answer.statusCode, passedHeaders(answer, bytes));
        res.end(bytes);
        return;
      }
      if (!isClock) {
        const answer = await forward(null);
        res.writeHead(answer.statusCode, answer.headers);
        answer.pipe(res);
        return;
      }
      const user = userOf(req.headers.authorization);
      const wanted = delays(user);
      const arrived = performance.now();
      const body = await bodyOf(req);
      await sleep(wanted.request);
      const sent = performance.now();
      const answer = await forward(body);
      const bytes = await bodyOf(answer);
      const back = performance.now();
      await sleep(wanted.response);
      res.writeHead(answer.statusCode, passedHeaders(answer, bytes));
      res.end(bytes);
      const done = performance.now();
      log.push({
        user,
        at: arrived,
        // Wall-clock milliseconds, comparable with the pages' and the server's clocks.
        wallAt: performance.timeOrigin + arrived,
        server: Number(bytes.toString("utf8")),
        request: sent - arrived,
        response: done - back,
        upstream: back - sent,
      });
    } catch (error) {
      res.writeHead(502).end(String(error));
    }
  });
  server.on("upgrade", (req, socket, head) => {
    const out = connect(Number(upstream.port), upstream.hostname, () => {
      const lines = [`${req.method} ${req.url} HTTP/1.1`];
      for (let i = 0; i < req.rawHeaders.length; i += 2)
        lines.push(`${req.rawHeaders[i]}: ${req.rawHeaders[i + 1]}`);
      out.write(`${lines.join("\r\n")}\r\n\r\n`);
      if (head.length) out.write(head);
      socket.pipe(out).pipe(socket);
    });
    const end = () => {
      out.destroy();
      socket.destroy();
      tunnels.delete(end);
    };
    tunnels.add(end);
    out.on("error", end);
    socket.on("error", end);
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () =>
      resolve({
        port: server.address().port,
        log,
        close: () =>
          new Promise((done) => {
            for (const end of [...tunnels]) end();
            server.closeAllConnections();
            server.close(() => done());
          }),
      }),
    );
  });
}

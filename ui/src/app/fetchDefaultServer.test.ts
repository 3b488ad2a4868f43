// @vitest-environment node
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { fetchDefaultServer, invalidAnswerError, unreachableError } from "./fetchDefaultServer";
import { publicKeyRequiredError } from "./serverConnection";

const key = "sb_publishable_dev";
type Handler = (request: IncomingMessage, response: ServerResponse) => void;

let server: Server;
let origin: string;
let handler: Handler;
let requests: IncomingMessage[];

beforeAll(async () => {
  server = createServer((request, response) => {
    requests.push(request);
    handler(request, response);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});
afterAll(() => {
  server.closeAllConnections();
  server.close();
});
beforeEach(() => {
  requests = [];
});

const answer =
  (body: string, status = 200, headers: Record<string, string> = {}): Handler =>
  (_request, response) => {
    response.writeHead(status, { "Content-Type": "application/json", ...headers });
    response.end(body);
  };

// A document of exactly `length` characters (blanks are allowed JSON padding).
function documentOf(length: number, url = origin): string {
  const core = JSON.stringify({ url, key });
  return core + " ".repeat(length - core.length);
}

describe("fetchDefaultServer", () => {
  it("reads url and key from /app-config.json, without cookies, cached copies or other members", async () => {
    handler = answer(JSON.stringify({ url: origin, key, motd: "ignored" }));
    await expect(fetchDefaultServer(origin)).resolves.toEqual({ url: origin, key });
    expect(requests.map((request) => request.url)).toEqual(["/app-config.json"]);
    expect(requests[0]?.headers.cookie).toBeUndefined();
  });

  it.each([
    ["16384 characters", 16384, null],
    ["16385 characters", 16385, invalidAnswerError],
  ])("a document of %s", async (_name, length, error) => {
    handler = answer(documentOf(length));
    const result = fetchDefaultServer(origin);
    if (error) await expect(result).rejects.toThrow(error);
    else await expect(result).resolves.toEqual({ url: origin, key });
  });

  it.each<[string, () => string, string | RegExp]>([
    ["a url with a trailing slash", () => JSON.stringify({ url: `${origin}/`, key }), invalidAnswerError],
    ["another origin", () => JSON.stringify({ url: "https://api.example.org", key }), invalidAnswerError],
    ["a key that is no string", () => JSON.stringify({ url: origin, key: 1 }), invalidAnswerError],
    ["no key", () => JSON.stringify({ url: origin }), invalidAnswerError],
    ["JSON null", () => "null", invalidAnswerError],
    ["a string", () => JSON.stringify(origin), invalidAnswerError],
    ["no JSON", () => "<html>", SyntaxError.name],
    ["a service key", () => JSON.stringify({ url: origin, key: "sb_secret_x" }), publicKeyRequiredError],
  ])("refuses %s", async (_name, body, error) => {
    handler = answer(body());
    const result = fetchDefaultServer(origin);
    if (error === SyntaxError.name) await expect(result).rejects.toBeInstanceOf(SyntaxError);
    else await expect(result).rejects.toThrow(error);
  });

  it.each([404, 500, 503])("fails on status %i", async (status) => {
    handler = answer(JSON.stringify({ url: origin, key }), status);
    await expect(fetchDefaultServer(origin)).rejects.toThrow(unreachableError);
  });

  it("treats a redirect as failure and does not follow it", async () => {
    handler = (request, response) => {
      if (request.url === "/app-config.json") {
        response.writeHead(302, { Location: "/elsewhere.json" });
        response.end();
      } else answer(JSON.stringify({ url: origin, key }))(request, response);
    };
    await expect(fetchDefaultServer(origin)).rejects.toThrow(unreachableError);
    expect(requests.map((request) => request.url)).toEqual(["/app-config.json"]);
  });

  it("gives up when the server does not answer in time", async () => {
    handler = () => {};
    await expect(fetchDefaultServer(origin, 150)).rejects.toMatchObject({ name: "TimeoutError" });
  });
});

import { afterEach, describe, expect, it } from "vitest";
import { checkServerConnection, httpsRequiredError, publicKeyRequiredError } from "./serverConnection";
import { loadStoredServer, loadStoredServerOrNone, storedServerKey } from "./storedServer";

const b64url = (value: unknown) =>
  Buffer.from(JSON.stringify(value))
    .toString("base64")
    .replaceAll("+", "-")
    .replaceAll("/", "_")
    .replace(/=+$/, "");
const jwt = (payload: unknown) => `${b64url({ alg: "HS256", typ: "JWT" })}.${b64url(payload)}.c2ln`;
const anon = jwt({ role: "anon", iss: "supabase" });

describe("checkServerConnection", () => {
  it.each([
    ["https://api.example.org", "https://api.example.org"],
    ["https://api.example.org/", "https://api.example.org"],
    ["https://api.example.org:8443", "https://api.example.org:8443"],
    ["https://api.example.org:443", "https://api.example.org"],
    ["http://localhost:54321", "http://localhost:54321"],
    ["http://127.0.0.1:55421/", "http://127.0.0.1:55421"],
    ["HTTPS://API.Example.org", "https://api.example.org"],
  ])("accepts %s as origin %s", (address, origin) => {
    expect(checkServerConnection(address, anon)).toEqual({ url: origin, key: anon });
  });

  it.each([
    "http://api.example.org",
    "http://192.168.1.10:54321",
    "http://[::1]:54321",
    "http://localhost.example.org:54321",
    "https://api.example.org/rest",
    "https://api.example.org//",
    "https://user@api.example.org",
    "https://user:pw@api.example.org",
    "https://api.example.org/?x=1",
    "https://api.example.org/#top",
    "ftp://api.example.org",
    "wss://api.example.org",
  ])("refuses the address %s", (address) => {
    expect(() => checkServerConnection(address, anon)).toThrow(httpsRequiredError);
  });

  it("passes the URL parser's own error and tests the address before the key", () => {
    expect(() => checkServerConnection("api.example.org", anon)).toThrow(TypeError);
    expect(() => checkServerConnection("http://example.org", "service")).toThrow(httpsRequiredError);
  });

  it("is none only when both are empty", () => {
    expect(checkServerConnection("", "")).toBeNull();
    expect(() => checkServerConnection("", anon)).toThrow();
    expect(() => checkServerConnection("https://api.example.org", "")).toThrow(publicKeyRequiredError);
  });

  const unpadded = anon.split(".")[1] as string;
  it.each([
    ["a publishable key", "sb_publishable_abc123", true],
    ["an anon JWT", anon, true],
    ["an anon JWT whose payload needs '-' and '_'", jwt({ role: "anon", pad: "??>>~~" }), true],
    [
      "an anon JWT with the padding written out",
      `x.${unpadded}${"=".repeat((4 - (unpadded.length % 4)) % 4)}.y`,
      true,
    ],
    ["a service-role JWT", jwt({ role: "service_role" }), false],
    ["an authenticated JWT", jwt({ role: "authenticated" }), false],
    ["a JWT without role", jwt({ sub: "x" }), false],
    ["a JWT whose role is no string", jwt({ role: ["anon"] }), false],
    ["a payload that is JSON null", `x.${b64url(null)}.y`, false],
    ["a secret key", "sb_secret_abc123", false],
    ["broken base64", "x.%%%.y", false],
    ["base64 of no JSON", `x.${Buffer.from("not json").toString("base64url")}.y`, false],
    ["two segments", `x.${unpadded}`, false],
    ["four segments", `x.${unpadded}.y.z`, false],
  ])("%s → accepted %s", (_name, key, accepted) => {
    const check = () => checkServerConnection("https://api.example.org", key);
    if (accepted) expect(check()).toEqual({ url: "https://api.example.org", key });
    else expect(check).toThrow(publicKeyRequiredError);
  });
});

describe("loadStoredServer", () => {
  afterEach(() => localStorage.clear());
  const store = (value: unknown) => localStorage.setItem(storedServerKey, JSON.stringify(value));

  it("uses a record entered by hand", () => {
    store({ url: "https://api.example.org", key: anon });
    expect(loadStoredServer()).toEqual({ url: "https://api.example.org", key: anon });
  });

  it.each([
    ["no record", undefined],
    [
      "a record from the default configuration",
      { url: "https://api.example.org", key: anon, source: "auto" },
    ],
    ["JSON null", null],
  ])("is none for %s", (_name, record) => {
    if (record !== undefined) store(record);
    expect(loadStoredServer()).toBeNull();
  });

  it.each([
    ["unparsable JSON", "{url:"],
    ["a service key", JSON.stringify({ url: "https://api.example.org", key: jwt({ role: "service_role" }) })],
    ["a missing url", JSON.stringify({ key: anon })],
  ])("counts %s as no record at start and keeps it", (_name, text) => {
    localStorage.setItem(storedServerKey, text);
    expect(() => loadStoredServer()).toThrow();
    expect(loadStoredServerOrNone()).toBeNull();
    expect(localStorage.getItem(storedServerKey)).toBe(text);
  });
});

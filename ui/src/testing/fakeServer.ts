// A stand-in for the network in component tests: routes "METHOD /path" to answers; anything
// else fails like an unreachable server. Records every request.
import { vi } from "vitest";

export type Route = (request: Request) => Response | Promise<Response>;

export interface FakeServer {
  requests: Request[];
  routes: Map<string, Route>;
}

export function json(body: unknown, status = 200, headers: Record<string, string> = {}): Response {
  return new Response(JSON.stringify(body), {
    status,
    headers: { "Content-Type": "application/json", ...headers },
  });
}

export function fakeServer(routes: Record<string, Route>): FakeServer {
  const server: FakeServer = { requests: [], routes: new Map(Object.entries(routes)) };
  vi.stubGlobal("fetch", async (input: RequestInfo | URL, init?: RequestInit) => {
    const request = new Request(input, init);
    server.requests.push(request);
    const url = new URL(request.url);
    const route = server.routes.get(`${request.method} ${url.origin}${url.pathname}`);
    if (!route) throw new TypeError("Failed to fetch");
    return route(request);
  });
  return server;
}

export function sessionFor(id: string, email: string) {
  return {
    access_token: `token-${id}`,
    token_type: "bearer",
    expires_in: 3600,
    expires_at: Math.floor(Date.now() / 1000) + 3600,
    refresh_token: `refresh-${id}`,
    user: {
      id,
      aud: "authenticated",
      role: "authenticated",
      email,
      app_metadata: {},
      user_metadata: {},
      created_at: "",
    },
  };
}

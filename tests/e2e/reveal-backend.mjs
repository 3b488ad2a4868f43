// The backend as the window tests' fixtures reach it: plain HTTP to the gateway's auth, REST/RPC
// and storage routes, as a signed-in user or with the service role. Errors carry the service's text.

export function backendApi({ url, anonKey, serviceRoleKey }) {
  const service = { id: null, token: serviceRoleKey, key: serviceRoleKey };

  async function send(caller, method, path, { body, headers = {} } = {}) {
    const response = await fetch(`${url}${path}`, {
      method,
      headers: {
        apikey: caller?.key ?? anonKey,
        Authorization: `Bearer ${caller?.token ?? anonKey}`,
        ...(body !== undefined && !(body instanceof Uint8Array)
          ? { "Content-Type": "application/json" }
          : {}),
        ...headers,
      },
      body:
        body === undefined || body instanceof Uint8Array
          ? body
          : JSON.stringify(body),
    });
    const bytes = Buffer.from(await response.arrayBuffer());
    if (!response.ok) {
      const text = bytes.toString("utf8");
      let message = text;
      try {
        message = JSON.parse(text).message ?? text;
      } catch {
        // not JSON
      }
      throw new Error(`${method} ${path}: ${response.status} ${message}`);
    }
    return bytes;
  }
  const json = (bytes) =>
    bytes.length === 0 ? null : JSON.parse(bytes.toString("utf8"));

  return {
    url,
    anonKey,
    service,
    async signUp(email, password) {
      const body = json(
        await send(null, "POST", "/auth/v1/signup", {
          body: { email, password },
        }),
      );
      if (!body?.access_token) throw new Error("sign-up returned no session");
      return {
        id: body.user.id,
        email,
        password,
        token: body.access_token,
        key: anonKey,
      };
    },
    async rpc(caller, name, args = {}) {
      return json(
        await send(caller, "POST", `/rest/v1/rpc/${name}`, { body: args }),
      );
    },
    async insert(caller, table, row) {
      const rows = json(
        await send(caller, "POST", `/rest/v1/${table}?select=*`, {
          body: row,
          headers: { Prefer: "return=representation" },
        }),
      );
      return rows[0];
    },
    // `query` in PostgREST form, e.g. "select=id&session_id=eq.<id>".
    async select(caller, table, query) {
      return json(await send(caller, "GET", `/rest/v1/${table}?${query}`));
    },
    async upload(caller, bucket, path, bytes, contentType) {
      await send(caller, "POST", `/storage/v1/object/${bucket}/${path}`, {
        body: bytes,
        headers: { "Content-Type": contentType },
      });
    },
    // A signed address (absolute path on the server) valid for `seconds`.
    async signedPath(caller, bucket, path, seconds) {
      const body = json(
        await send(
          caller,
          "POST",
          `/storage/v1/object/sign/${bucket}/${path}`,
          {
            body: { expiresIn: seconds },
          },
        ),
      );
      return `/storage/v1${body.signedURL}`;
    },
    async download(caller, bucket, path) {
      return send(
        caller,
        "GET",
        `/storage/v1/object/authenticated/${bucket}/${path}`,
      );
    },
  };
}

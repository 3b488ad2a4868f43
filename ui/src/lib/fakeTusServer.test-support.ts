// An in-memory tus 1.0.0 server behind tus-js-client's transport interface, for upload tests.
import type { HttpRequest, HttpResponse, HttpStack } from "tus-js-client";

export interface SeenRequest {
  method: string;
  url: string;
  headers: Record<string, string>;
  bytes: number;
}

type Scripted = number | "network";

interface StoredUpload {
  length: number;
  chunks: Uint8Array[];
  offset: number;
  metadata: string;
}

async function bytesOf(body: unknown): Promise<Uint8Array> {
  if (body == null) return new Uint8Array();
  if (body instanceof Uint8Array) return body;
  const blob = body as Blob;
  return new Uint8Array(await blob.arrayBuffer());
}

function response(status: number, headers: Record<string, string> = {}): HttpResponse {
  const lower = Object.fromEntries(Object.entries(headers).map(([k, v]) => [k.toLowerCase(), v]));
  return {
    getStatus: () => status,
    getHeader: (name) => lower[name.toLowerCase()],
    getBody: () => "",
    getUnderlyingObject: () => null,
  };
}

export class FakeTusServer implements HttpStack {
  readonly uploads = new Map<string, StoredUpload>();
  readonly seen: SeenRequest[] = [];
  /** Answers to give instead of handling, in order, for requests matching the method. */
  readonly script: { method: string; answer: Scripted }[] = [];
  /** While set, PATCH requests are received but not answered. */
  holdPatches: Promise<void> | undefined;
  /** Where created uploads live; another origin tests the address check. */
  locationBase: string;
  private next = 0;

  constructor(readonly origin: string) {
    this.locationBase = `${origin}/storage/v1/upload/resumable`;
  }

  getName() {
    return "fake";
  }

  createRequest(method: string, url: string): HttpRequest {
    const headers: Record<string, string> = {};
    let progress: (sent: number) => void = () => undefined;
    return {
      getMethod: () => method,
      getURL: () => url,
      setHeader: (name, value) => {
        headers[name.toLowerCase()] = value;
      },
      getHeader: (name) => headers[name.toLowerCase()],
      setProgressHandler: (handler) => {
        progress = handler;
      },
      send: async (body: unknown) => {
        const bytes = await bytesOf(body);
        this.seen.push({ method, url, headers: { ...headers }, bytes: bytes.length });
        const scripted = this.script.findIndex((s) => s.method === method);
        if (scripted >= 0) {
          const answer = this.script.splice(scripted, 1)[0]?.answer;
          if (answer === "network") throw new Error("network down");
          return response(answer ?? 500);
        }
        if (method === "PATCH" && this.holdPatches) await this.holdPatches;
        progress(bytes.length);
        return this.handle(method, url, headers, bytes);
      },
      abort: () => Promise.resolve(),
      getUnderlyingObject: () => null,
    };
  }

  /** Stores an upload as if an earlier attempt had sent `offset` bytes. */
  seed(length: number, offset: number): string {
    const id = `u${this.next++}`;
    this.uploads.set(id, { length, offset, chunks: [new Uint8Array(offset)], metadata: "" });
    return `${this.locationBase}/${id}`;
  }

  body(id: string): Uint8Array {
    const upload = this.uploads.get(id);
    if (!upload) throw new Error(`no upload ${id}`);
    const out = new Uint8Array(upload.offset);
    let at = 0;
    for (const c of upload.chunks) {
      out.set(c, at);
      at += c.length;
    }
    return out;
  }

  private handle(method: string, url: string, headers: Record<string, string>, bytes: Uint8Array) {
    if (headers["tus-resumable"] !== "1.0.0") return response(412);
    if (method === "POST") {
      const id = `u${this.next++}`;
      const upload = {
        length: Number(headers["upload-length"]),
        chunks: [bytes],
        offset: bytes.length,
        metadata: headers["upload-metadata"] ?? "",
      };
      this.uploads.set(id, upload);
      return response(201, {
        Location: `${this.locationBase}/${id}`,
        "Upload-Offset": String(upload.offset),
      });
    }
    const upload = this.uploads.get(url.split("/").pop() ?? "");
    if (!upload) return response(404);
    if (method === "HEAD") {
      return response(200, {
        "Upload-Offset": String(upload.offset),
        "Upload-Length": String(upload.length),
      });
    }
    if (method === "PATCH") {
      if (Number(headers["upload-offset"]) !== upload.offset) return response(409);
      upload.chunks.push(bytes);
      upload.offset += bytes.length;
      return response(204, { "Upload-Offset": String(upload.offset) });
    }
    return response(405);
  }
}

// Chart files arrive as UTF-8 (with or without byte order mark) or, from older tools, as
// Windows-1252. Bytes that are neither are refused with the line they stand in.
import { ChartImportError } from "./importError.ts";

const utf8 = new TextDecoder("utf-8", { fatal: true });
const windows1252 = new TextDecoder("windows-1252");

// Byte values Windows-1252 leaves unassigned, and control bytes no text file holds.
function isForeignByte(byte: number): boolean {
  if (byte === 0x81 || byte === 0x8d || byte === 0x8f || byte === 0x90 || byte === 0x9d) return true;
  return byte < 0x20 && byte !== 0x09 && byte !== 0x0a && byte !== 0x0d;
}

function lineOfByte(bytes: Uint8Array, index: number): number {
  let line = 1;
  for (let i = 0; i < index; i += 1) if (bytes[i] === 0x0a) line += 1;
  return line;
}

export function decodeText(bytes: Uint8Array): string {
  const body = bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf ? bytes.subarray(3) : bytes;
  const foreign = body.findIndex(isForeignByte);
  if (foreign >= 0) {
    throw new ChartImportError(
      `Die Datei ist weder UTF-8 noch Windows-1252 (Zeile ${lineOfByte(body, foreign)}).`,
    );
  }
  try {
    return utf8.decode(body);
  } catch {
    return windows1252.decode(body);
  }
}

export function textLines(text: string): string[] {
  return text.replace(/^\uFEFF/, "").split(/\r\n|\r|\n/);
}

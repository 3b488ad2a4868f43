// The JSON Schema (draft 7) of chart version 1. It is compiled ahead of time into
// validateChart.compiled.js (see validateChart.compiled.test.ts): the app's content security
// policy forbids compiling code at run time.

const partName = { type: "string", pattern: "^P[1-8]$" } as const;

const singersOfType = (type: string, bounds: { minItems?: number; maxItems?: number }) => ({
  if: { properties: { type: { const: type } }, required: ["type"] },
  then: { properties: { singers: bounds } },
});

const word = {
  type: "object",
  additionalProperties: false,
  required: ["text", "startMs", "endMs"],
  properties: {
    text: { type: "string", maxLength: 200 },
    startMs: { type: "integer", minimum: 0 },
    endMs: { type: "integer", minimum: 1 },
  },
} as const;

const line = {
  type: "object",
  additionalProperties: false,
  required: ["id", "startMs", "endMs", "text", "words", "singers", "type"],
  properties: {
    id: { type: "string", pattern: "^[A-Za-z0-9_-]{1,64}$" },
    startMs: { type: "integer", minimum: 0 },
    endMs: { type: "integer", minimum: 1 },
    text: { type: "string", maxLength: 2000 },
    words: { type: "array", maxItems: 500, items: word },
    singers: { type: "array", minItems: 1, maxItems: 8, uniqueItems: true, items: partName },
    type: { enum: ["solo", "duet", "group"] },
  },
  allOf: [
    singersOfType("solo", { maxItems: 1 }),
    singersOfType("duet", { minItems: 2, maxItems: 2 }),
    singersOfType("group", { minItems: 2 }),
  ],
} as const;

const song = {
  type: "object",
  additionalProperties: false,
  required: ["title", "artist", "durationMs", "key", "bpm", "audioFingerprint"],
  properties: {
    title: { type: "string", maxLength: 200 },
    artist: { type: "string", maxLength: 200 },
    durationMs: { type: "integer", minimum: 1, maximum: 3600000 },
    key: { type: "string", maxLength: 30 },
    bpm: { type: "number", minimum: 20, maximum: 400 },
    audioFingerprint: { anyOf: [{ type: "string", maxLength: 4096 }, { type: "null" }] },
  },
} as const;

const referencePitch = {
  type: "object",
  additionalProperties: false,
  required: ["hopMs", "f0Hz"],
  properties: {
    hopMs: { type: "number", minimum: 1, maximum: 1000 },
    f0Hz: { type: "array", maxItems: 3600000, items: { type: "number", minimum: 0, maximum: 20000 } },
  },
} as const;

export const chartSchema = {
  $schema: "http://json-schema.org/draft-07/schema#",
  $id: "https://schemas.lyrafold.app/chart/v1.json",
  title: "Chart",
  type: "object",
  additionalProperties: false,
  required: ["schemaVersion", "song", "parts", "lines", "referencePitch"],
  properties: {
    schemaVersion: { const: 1 },
    song,
    parts: { type: "array", minItems: 1, maxItems: 8, uniqueItems: true, items: partName },
    lines: { type: "array", maxItems: 10000, items: line },
    referencePitch,
  },
} as const;

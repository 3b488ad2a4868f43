// @vitest-environment node
import { describe, expect, it } from "vitest";
import { compiledValidatorSource } from "./validateChart.generate.ts";

// Compiling and formatting takes seconds on a busy machine: once, while the file is collected.
const source = await compiledValidatorSource();

describe("compiled chart schema", () => {
  it("is the current schema compiled by the installed ajv", async () => {
    await expect(source).toMatchFileSnapshot("./validateChart.compiled.js");
  });

  it("generates no code at run time", () => {
    expect(source).not.toMatch(/new Function|\beval\(|\brequire\(/);
  });
});

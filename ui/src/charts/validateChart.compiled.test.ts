import { describe, expect, it } from "vitest";
import { compiledValidatorSource } from "./validateChart.generate.ts";

describe("compiled chart schema", () => {
  it("is the current schema compiled by the installed ajv", async () => {
    await expect(await compiledValidatorSource()).toMatchFileSnapshot("./validateChart.compiled.js");
  });

  it("generates no code at run time", async () => {
    expect(await compiledValidatorSource()).not.toMatch(/new Function|\beval\(|\brequire\(/);
  });
});

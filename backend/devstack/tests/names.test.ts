// The character classes of the name rules in the migrations are this machine's Unicode tables.
import pg from "pg";
import { describe, expect, it } from "vitest";
import { env } from "./helpers.js";
import { nameClasses } from "./unicodeClasses.js";

describe("name rules", () => {
  it("carry the Unicode classes the JavaScript engine derives from its tables", async () => {
    const admin = new pg.Client({ connectionString: env.ownerDatabaseUrl });
    await admin.connect();
    try {
      const { rows } = await admin.query<{ invisible: string; whiteSpace: string; pictographic: string }>(
        `select private.invisible_chars() as "invisible", private.white_space_chars() as "whiteSpace",
                private.pictographic_chars() as "pictographic"`,
      );
      // On a difference: a new migration redefines these functions with the expected text.
      expect(rows[0]).toEqual(nameClasses());
    } finally {
      await admin.end();
    }
  });
});

// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  errorText,
  fallbackErrorText,
  invalidAddressText,
  networkErrorText,
  timeoutErrorText,
  unreadableAnswerText,
} from "./errorText";

const rateLimited = "Zu viele Versuche. Bitte warte kurz und versuche es erneut.";

describe("errorText", () => {
  it.each<[string, unknown, string]>([
    ["a plain string", "Ungültiger Aufnahmebereich.", "Ungültiger Aufnahmebereich."],
    ["an empty string", "", ""],
    [
      "invalid_credentials",
      { code: "invalid_credentials", message: "Invalid login credentials" },
      "E-Mail oder Passwort stimmen nicht. Bitte prüfe beide Angaben.",
    ],
    [
      "user_already_exists",
      { code: "user_already_exists", message: "User already registered" },
      "Für diese E-Mail gibt es schon ein Konto. Bitte melde dich an.",
    ],
    ["over_request_rate_limit", { code: "over_request_rate_limit" }, rateLimited],
    [
      "over_email_send_rate_limit",
      Object.assign(new Error("x"), { code: "over_email_send_rate_limit" }),
      rateLimited,
    ],
    [
      "a procedure error with its own code",
      { code: "P0001", message: "Du bist nicht Mitglied dieser Band." },
      "Du bist nicht Mitglied dieser Band.",
    ],
    ["an inherited code name", { code: "toString", message: "m" }, "m"],
    ["Failed to fetch", new TypeError("Failed to fetch"), networkErrorText],
    ["NetworkError", new TypeError("NetworkError when attempting to fetch resource."), networkErrorText],
    ["Load failed", new TypeError("Load failed"), networkErrorText],
    ["fetch failed in any case", new TypeError("FETCH FAILED"), networkErrorText],
    ["the phrase not at the start", new TypeError("x: Failed to fetch"), "x: Failed to fetch"],
    ["a network phrase outside a TypeError", new Error("Failed to fetch"), "Failed to fetch"],
    [
      "the auth client's wrapped fetch failure",
      Object.assign(new Error("Failed to fetch"), { name: "AuthRetryableFetchError", status: 0 }),
      networkErrorText,
    ],
    [
      "a table or procedure call that never reached the server",
      { message: "TypeError: Failed to fetch", details: "", hint: "", code: "" },
      networkErrorText,
    ],
    [
      "the storage client's unknown error around a fetch failure",
      Object.assign(new Error("Load failed"), {
        name: "StorageUnknownError",
        originalError: new TypeError("Load failed"),
      }),
      networkErrorText,
    ],
    [
      "a procedure message that names a fetch",
      { message: "Kein fetch failed hier." },
      "Kein fetch failed hier.",
    ],
    [
      "a time-out of the web view",
      new DOMException("The operation timed out.", "TimeoutError"),
      timeoutErrorText,
    ],
    [
      "a JSON parser failure",
      new SyntaxError("Unexpected token < in JSON at position 0"),
      unreadableAnswerText,
    ],
    ["a URL parser failure", new TypeError("Failed to construct 'URL': Invalid URL"), invalidAddressText],
    ["a message that is no string", { message: 42 }, "42"],
    ["null", null, fallbackErrorText],
    ["undefined", undefined, fallbackErrorText],
    ["a number", 7, fallbackErrorText],
    ["an object without message", { status: 500 }, fallbackErrorText],
  ])("%s", (_name, failure, text) => {
    expect(errorText(failure)).toBe(text);
  });

  it("never throws, even on hostile objects", () => {
    const hostile = new Proxy(
      {},
      {
        get: () => {
          throw new Error("boom");
        },
      },
    );
    expect(errorText(hostile)).toBe(fallbackErrorText);
    expect(
      errorText({
        message: {
          toString: () => {
            throw new Error("x");
          },
        },
      }),
    ).toBe(fallbackErrorText);
  });
});

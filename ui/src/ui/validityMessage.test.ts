import { describe, expect, it } from "vitest";
import { validityMessage, type Checked } from "./validityMessage";

const valid: ValidityState = {
  valid: true,
  valueMissing: false,
  typeMismatch: false,
  patternMismatch: false,
  tooLong: false,
  tooShort: false,
  rangeUnderflow: false,
  rangeOverflow: false,
  stepMismatch: false,
  badInput: false,
  customError: false,
};

function field(type: string, failed: Partial<ValidityState>): Checked {
  return {
    type,
    validity: { ...valid, valid: false, ...failed },
    minLength: 12,
    maxLength: 40,
    min: "20",
    max: "400",
  };
}

describe("validityMessage", () => {
  it.each([
    ["text", { valueMissing: true }, "Bitte fülle dieses Feld aus."],
    ["file", { valueMissing: true }, "Bitte wähle eine Audiodatei."],
    ["select-one", { valueMissing: true }, "Bitte wähle einen Eintrag aus."],
    ["email", { typeMismatch: true }, "Bitte gib eine gültige E-Mail-Adresse ein."],
    [
      "url",
      { typeMismatch: true },
      "Bitte gib eine vollständige Adresse ein, zum Beispiel https://lyrafold.example.",
    ],
    ["password", { tooShort: true }, "Bitte gib mindestens 12 Zeichen ein."],
    ["text", { tooLong: true }, "Bitte gib höchstens 40 Zeichen ein."],
    ["number", { rangeUnderflow: true }, "Der Wert muss mindestens 20 sein."],
    ["number", { rangeOverflow: true }, "Der Wert darf höchstens 400 sein."],
    ["number", { badInput: true }, "Bitte gib eine Zahl ein."],
    ["text", { patternMismatch: true }, "Bitte prüfe diese Eingabe."],
  ] as const)("names a failed %s check in German", (type, failed, message) => {
    expect(validityMessage(field(type, failed))).toBe(message);
  });

  it("is empty for a valid field", () => {
    expect(validityMessage({ ...field("text", {}), validity: valid })).toBe("");
  });
});

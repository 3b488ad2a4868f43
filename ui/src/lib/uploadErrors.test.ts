import { describe, expect, it } from "vitest";
import { shouldRetryUpload, UploadAbort, uploadErrorText } from "./uploadErrors";

function requestFailure(status?: number, causingError: Error | null = null) {
  return {
    message: "tus: unexpected response",
    originalRequest: { getMethod: () => "PATCH" },
    originalResponse: status === undefined ? null : { getStatus: () => status },
    causingError,
  };
}

const interrupted =
  "Upload unterbrochen. Anmeldung prüfen und dieselbe Datei erneut auswählen, um fortzusetzen.";
const refused = "Der Server hat den Upload abgelehnt. Bitte Datei und Gruppenzugriff prüfen.";

describe("uploadErrorText", () => {
  it.each([
    ["own error", new UploadAbort("Ungültige Upload-Adresse."), "Ungültige Upload-Adresse."],
    [
      "own error as the cause of a request failure (even with a status)",
      requestFailure(401, new UploadAbort("Bitte erneut anmelden und den Upload fortsetzen.")),
      "Bitte erneut anmelden und den Upload fortsetzen.",
    ],
    ["401", requestFailure(401), "Die Anmeldung ist abgelaufen. Bitte erneut anmelden."],
    ["403", requestFailure(403), "Kein Schreibzugriff auf diesen Upload. Bitte Gruppenzugriff prüfen."],
    ["413", requestFailure(413), "Diese Datei überschreitet das Upload-Limit."],
    ["400", requestFailure(400), refused],
    ["404", requestFailure(404), refused],
    ["499", requestFailure(499), refused],
    ["409", requestFailure(409), interrupted],
    ["423", requestFailure(423), interrupted],
    ["429", requestFailure(429), interrupted],
    ["503", requestFailure(503), interrupted],
    ["no response", requestFailure(), interrupted],
    ["a foreign error", new Error("boom"), interrupted],
    ["nothing", undefined, interrupted],
  ])("%s", (_name, failure, text) => {
    expect(uploadErrorText(failure)).toBe(text);
  });
});

describe("shouldRetryUpload", () => {
  it.each([
    ["no response", requestFailure(), 0, true],
    ["500", requestFailure(500), 0, true],
    ["503", requestFailure(503), 4, true],
    ["409", requestFailure(409), 0, true],
    ["423", requestFailure(423), 0, true],
    ["429", requestFailure(429), 0, true],
    ["after the fifth retry in a row", requestFailure(503), 5, false],
    ["401", requestFailure(401), 0, false],
    ["404", requestFailure(404), 0, false],
    ["413", requestFailure(413), 0, false],
    ["own error as cause", requestFailure(undefined, new UploadAbort("x")), 0, false],
    ["own error", new UploadAbort("x"), 0, false],
    ["not from a request", new Error("source read failed"), 0, false],
  ])("%s", (_name, failure, attempt, expected) => {
    expect(shouldRetryUpload(failure, attempt)).toBe(expected);
  });
});

// The upload's own failures and the German sentence for any failure of a resumable upload.

export const uploadPausedText = "Upload pausiert. Dieselbe Datei später erneut auswählen.";
export const invalidUploadAddressText = "Ungültige Upload-Adresse.";
export const signInAgainText = "Bitte erneut anmelden und den Upload fortsetzen.";

/** A failure the upload raises itself (bad address, no session, pause); never retried. */
export class UploadAbort extends Error {
  readonly kind = "UploadAbort";
}

function isUploadAbort(value: unknown): value is UploadAbort {
  return typeof value === "object" && value !== null && (value as { kind?: unknown }).kind === "UploadAbort";
}

/** The upload's own error, whether thrown directly or as the cause of a request failure. */
export function ownUploadError(failure: unknown): UploadAbort | undefined {
  if (isUploadAbort(failure)) return failure;
  const cause = (failure as { causingError?: unknown } | null)?.causingError;
  return isUploadAbort(cause) ? cause : undefined;
}

/** The HTTP status that ended a request of the upload, when there was a response. */
export function uploadFailureStatus(failure: unknown): number | undefined {
  const response = (failure as { originalResponse?: { getStatus(): number } | null } | null)
    ?.originalResponse;
  return response ? response.getStatus() : undefined;
}

const transientClientStatuses = new Set([409, 423, 429]);

export function uploadErrorText(failure: unknown): string {
  const own = ownUploadError(failure);
  if (own) return own.message;
  const status = uploadFailureStatus(failure);
  if (status === 401) return "Die Anmeldung ist abgelaufen. Bitte erneut anmelden.";
  if (status === 403) return "Kein Schreibzugriff auf diesen Upload. Bitte Gruppenzugriff prüfen.";
  if (status === 413) return "Diese Datei überschreitet das Upload-Limit.";
  if (status !== undefined && status >= 400 && status <= 499 && !transientClientStatuses.has(status)) {
    return "Der Server hat den Upload abgelehnt. Bitte Datei und Gruppenzugriff prüfen.";
  }
  return "Upload unterbrochen. Anmeldung prüfen und dieselbe Datei erneut auswählen, um fortzusetzen.";
}

/** Whether a failed request is tried again (attempt = retries already made in a row). */
export function shouldRetryUpload(failure: unknown, attempt: number): boolean {
  if (ownUploadError(failure)) return false;
  if ((failure as { originalRequest?: unknown } | null)?.originalRequest == null) return false;
  if (attempt >= uploadRetryDelays.length) return false;
  const status = uploadFailureStatus(failure);
  return status === undefined || status >= 500 || transientClientStatuses.has(status);
}

export const uploadRetryDelays = [0, 1000, 3000, 5000, 10000];

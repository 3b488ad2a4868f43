// The busy wrapper every screen runs its actions through: clear error and notice, mark busy, run,
// show a failure through errorText, clear busy.
import { errorText } from "./errorText";

export interface BusySetters {
  setBusy(busy: boolean): void;
  setError(error: string): void;
  setNotice(notice: string): void;
}

// Resolves true when the action succeeded.
export async function runBusy(setters: BusySetters, action: () => Promise<void> | void): Promise<boolean> {
  setters.setError("");
  setters.setNotice("");
  setters.setBusy(true);
  try {
    await action();
    return true;
  } catch (failure) {
    setters.setError(errorText(failure));
    return false;
  } finally {
    setters.setBusy(false);
  }
}

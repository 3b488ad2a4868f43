// The bridge to the desktop shell's native commands.
//
// Page-global names the shell injects before any page script runs (absent in a browser):
//   window.__LYRAFOLD_DESKTOP__ === true       the page runs inside the desktop shell
//   window.__LYRAFOLD__.invoke(name, args)     a native command; resolves with its JSON result
//                                              (an ArrayBuffer for binary answers), rejects with
//                                              the error: a German sentence (string)
//   window.__LYRAFOLD__.destroyWindow()        closes the window for good (the app ends)
//   window.__LYRAFOLD__.watchStatus(onStatus, onFailure)
//                                              the `audio_status` answer, pushed by the shell on
//                                              every change while watched (the current one
//                                              first); returns the function that stops watching.
//                                              A bridge without it is asked instead.
//   window event "lyrafold:close-requested"    the user asked to close the window; cancelable:
//                                              preventDefault() keeps the window open
// Commands travel as `fetch` POST to the page's own origin (lyrafold://app/__ipc/<name>, the JSON
// argument object as body); binary answers arrive as raw bytes.

export type NativeArgs = Record<string, unknown>;

export interface NativeBridge {
  invoke(name: string, args?: NativeArgs): Promise<unknown>;
  destroyWindow(): Promise<void>;
  watchStatus?(onStatus: (status: unknown) => void, onFailure: (failure: unknown) => void): () => void;
}

declare global {
  interface Window {
    __LYRAFOLD_DESKTOP__?: boolean;
    __LYRAFOLD__?: NativeBridge;
  }
}

export const closeRequestedEvent = "lyrafold:close-requested";

export const desktopOnlyError = "Diese Funktion gibt es nur in der Desktop-App.";

export function isDesktopApp(): boolean {
  return globalThis.window?.__LYRAFOLD_DESKTOP__ === true && bridge() !== undefined;
}

function bridge(): NativeBridge | undefined {
  return globalThis.window?.__LYRAFOLD__;
}

export async function invoke<T>(name: string, args: NativeArgs = {}): Promise<T> {
  const native = bridge();
  if (!native) throw new Error(desktopOnlyError);
  return (await native.invoke(name, args)) as T;
}

// For commands that answer raw bytes (audio_read_take).
export async function invokeBytes(name: string, args: NativeArgs = {}): Promise<ArrayBuffer> {
  const answer = await invoke<unknown>(name, args);
  if (!(answer instanceof ArrayBuffer)) throw new Error("Die Desktop-App hat keine Binärdaten geliefert.");
  return answer;
}

/** Watches the pushed engine status; null when the bridge cannot push (then ask for it). */
export function watchNativeStatus<T>(
  onStatus: (status: T) => void,
  onFailure: (failure: unknown) => void,
): (() => void) | null {
  const native = bridge();
  if (!native?.watchStatus) return null;
  return native.watchStatus((status) => onStatus(status as T), onFailure);
}

export interface CloseRequest {
  preventDefault(): void;
}

// Registers a close guard; returns the function that removes it.
export function onCloseRequested(handler: (request: CloseRequest) => void): () => void {
  const listener = (event: Event) => handler(event);
  window.addEventListener(closeRequestedEvent, listener);
  return () => window.removeEventListener(closeRequestedEvent, listener);
}

export async function destroyWindow(): Promise<void> {
  const native = bridge();
  if (native) await native.destroyWindow();
  else window.close();
}

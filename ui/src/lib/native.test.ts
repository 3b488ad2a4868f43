import { afterEach, describe, expect, it, vi } from "vitest";
import {
  closeRequestedEvent,
  desktopOnlyError,
  invoke,
  invokeBytes,
  isDesktopApp,
  onCloseRequested,
} from "./native";

function installBridge(answer: (name: string, args: unknown) => Promise<unknown>) {
  const calls: Array<[string, unknown]> = [];
  window.__LYRAFOLD_DESKTOP__ = true;
  window.__LYRAFOLD__ = {
    invoke: (name, args) => {
      calls.push([name, args]);
      return answer(name, args);
    },
    destroyWindow: vi.fn(async () => {}),
  };
  return calls;
}

afterEach(() => {
  delete window.__LYRAFOLD_DESKTOP__;
  delete window.__LYRAFOLD__;
});

describe("native bridge", () => {
  it("is absent in a browser and refuses commands with a German sentence", async () => {
    expect(isDesktopApp()).toBe(false);
    await expect(invoke("runtime_info")).rejects.toThrow(desktopOnlyError);
  });

  it("needs both the flag and the bridge", () => {
    window.__LYRAFOLD_DESKTOP__ = true;
    expect(isDesktopApp()).toBe(false);
  });

  it("passes name and argument object and hands back result or string error unchanged", async () => {
    const calls = installBridge(async (name) => {
      if (name === "audio_takes") throw "Take nicht gefunden.";
      return { version: "0.1.0" };
    });
    expect(isDesktopApp()).toBe(true);
    await expect(invoke("runtime_info")).resolves.toEqual({ version: "0.1.0" });
    await expect(invoke("audio_takes", { userId: "u", sessionId: "s" })).rejects.toBe("Take nicht gefunden.");
    expect(calls).toEqual([
      ["runtime_info", {}],
      ["audio_takes", { userId: "u", sessionId: "s" }],
    ]);
  });

  it("accepts only raw bytes for binary commands", async () => {
    installBridge(async (name) =>
      name === "audio_read_take" ? new Uint8Array([82, 73, 70, 70]).buffer : [82],
    );
    const bytes = await invokeBytes("audio_read_take", { id: "t", userId: "u" });
    expect(new TextDecoder().decode(bytes)).toBe("RIFF");
    await expect(invokeBytes("other")).rejects.toThrow("keine Binärdaten");
  });

  it("lets a close guard veto the close request and be removed again", () => {
    const remove = onCloseRequested((request) => request.preventDefault());
    const first = new Event(closeRequestedEvent, { cancelable: true });
    window.dispatchEvent(first);
    expect(first.defaultPrevented).toBe(true);
    remove();
    const second = new Event(closeRequestedEvent, { cancelable: true });
    window.dispatchEvent(second);
    expect(second.defaultPrevented).toBe(false);
  });
});

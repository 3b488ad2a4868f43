import { describe, expect, it } from "vitest";
import { asyncEntryScript } from "./asyncEntry.ts";
import { chunkFor } from "./chunks.ts";
import { localServerOrigin, resolveDefaultServerOrigin } from "./serverOrigin.ts";

describe("chunk of a module", () => {
  it.each([
    ["/w/ui/src/sessions/SessionsScreen.tsx", "sessions"],
    ["/w/ui/src/sessions/studio/RecordingStudio.tsx", "sessions"],
    ["/w/ui/src/charts/ChartEditor.tsx", "chart-editor"],
    ["/w/ui/src/mixes/MixLibrary.tsx", "mix-library"],
    ["/w/ui/src/charts/validateChart.ts", "chart-validation"],
    ["/w/ui/node_modules/ajv/dist/ajv.js", "chart-validation"],
    ["/w/ui/node_modules/lucide-react/dist/esm/icons/play.mjs", "icon-play"],
    ["/w/ui/node_modules/lucide-react/dist/esm/icons/log-out.mjs", null],
    ["C:\\w\\ui\\src\\mixes\\MixLibrary.tsx", "mix-library"],
    ["/w/ui/src/app/App.tsx", null],
    ["/w/ui/node_modules/lucide-react/dist/esm/createLucideIcon.mjs", null],
    ["/w/ui/src/editor/ChartEditor.tsx", "chart-editor"],
    ["/w/ui/src/editor/WaveformView.tsx", "chart-editor"],
    ["/w/ui/node_modules/wavesurfer.js/dist/plugins/regions.esm.js", "chart-editor"],
    ["/w/ui/node_modules/react-dom/index.js", null],
  ])("%s → %s", (id, chunk) => {
    expect(chunkFor(id)).toBe(chunk);
  });
});

describe("default server origin", () => {
  it("defaults to the local backend", () => {
    expect(resolveDefaultServerOrigin({})).toBe(localServerOrigin);
    expect(resolveDefaultServerOrigin({ origin: "" })).toBe("http://127.0.0.1:54321");
  });

  it("takes an https origin for a release", () => {
    expect(resolveDefaultServerOrigin({ origin: "https://api.example.org", release: true })).toBe(
      "https://api.example.org",
    );
  });

  it.each([
    [{ release: true }, /release build needs an https/],
    [{ origin: "http://api.example.org", release: true }, /release build needs an https/],
    [{ origin: "https://api.example.org/" }, /bare origin/],
    [{ origin: "https://api.example.org/v1" }, /bare origin/],
    [{ origin: "not a url" }, /no URL/],
  ])("refuses %o", (settings, message) => {
    expect(() => resolveDefaultServerOrigin(settings)).toThrow(message);
  });
});

describe("entry module script of the built page", () => {
  const built = (attributes: string) =>
    `<head><script type="module"${attributes} src="/assets/index-1.js"></script><link rel="stylesheet" href="/assets/index-2.css"></head>`;

  it("runs as soon as it arrives, not after the stylesheet", () => {
    expect(asyncEntryScript(built(" crossorigin"))).toBe(built(" async crossorigin"));
    expect(asyncEntryScript(built(" async crossorigin"))).toBe(built(" async crossorigin"));
  });

  it("refuses a page without an entry module, rather than building a page that starts late", () => {
    expect(() => asyncEntryScript("<head><script>1</script></head>")).toThrow(/entry module/);
  });
});

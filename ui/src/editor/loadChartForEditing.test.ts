import { describe, expect, it } from "vitest";
import { chart, spokenLine } from "../charts/chartFixture";
import { FakeEditorClient } from "./fakeEditorClient.test-support";
import { chartNotReady, chartSizeLimit, chartTooLarge, loadChartForEditing } from "./loadChartForEditing";

const fileChart = chart([spokenLine("a", 0, 1000, "aus der Datei")]);
const editedChart = chart([spokenLine("a", 0, 1000, "gespeicherte Fassung")]);

function clientWithFile(): FakeEditorClient {
  const client = new FakeEditorClient();
  client.store("charts", client.song.chart_path!, fileChart);
  return client;
}

describe("loadChartForEditing", () => {
  it("takes the chart file and the song's version without a saved edit", async () => {
    const loaded = await loadChartForEditing(clientWithFile().asClient(), "song-1");
    expect(loaded.chart).toEqual(fileChart);
    expect(loaded.version).toBe(1);
  });

  it("prefers a saved edit and its version to the chart file", async () => {
    const client = clientWithFile();
    client.edit = { chart: editedChart, version: 4 };
    const loaded = await loadChartForEditing(client.asClient(), "song-1");
    expect(loaded.chart).toEqual(editedChart);
    expect(loaded.version).toBe(4);
  });

  it("refuses an invalid saved edit with the validation message", async () => {
    const client = clientWithFile();
    client.edit = { chart: chart([spokenLine("a", 500, 400, "x")]), version: 2 };
    await expect(loadChartForEditing(client.asClient(), "song-1")).rejects.toThrow("Ungültiges Timing: a");
  });

  it.each([
    ["no chart path", (c: FakeEditorClient) => (c.song.chart_path = null), chartNotReady],
    ["the song read fails", (c: FakeEditorClient) => (c.failSongRead = "kein Zugriff"), "kein Zugriff"],
    ["the file is missing", (c: FakeEditorClient) => c.files.clear(), "Object not found"],
    [
      "the file is over the limit",
      (c: FakeEditorClient) => c.store("charts", c.song.chart_path!, " ".repeat(chartSizeLimit + 1)),
      chartTooLarge,
    ],
    [
      "the file is not a valid chart",
      (c: FakeEditorClient) => c.store("charts", c.song.chart_path!, { ...fileChart, schemaVersion: 2 }),
      /^Ungültiges Chart: /,
    ],
  ])("fails when %s", async (_case, arrange, message) => {
    const client = clientWithFile();
    arrange(client);
    await expect(loadChartForEditing(client.asClient(), "song-1")).rejects.toThrow(message);
  });
});

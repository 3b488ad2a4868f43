import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { UploadPanel, type UploadPanelProps } from "./UploadPanel";

function panel(over: Partial<UploadPanelProps> = {}) {
  const props = {
    busy: false,
    uploading: false,
    progress: 0,
    onSubmit: vi.fn(async () => true),
    onPause: vi.fn(),
    ...over,
  };
  const view = render(<UploadPanel {...props} />);
  return { ...props, view };
}

afterEach(cleanup);

describe("UploadPanel", () => {
  it("submits the file and fields (German by default) and empties the form after success", async () => {
    const { onSubmit } = panel();
    const file = new File(["abc"], "Lied.mp3", { type: "audio/mpeg" });
    await userEvent.upload(screen.getByLabelText("Audiodatei"), file);
    await userEvent.type(screen.getByLabelText("Interpret"), "Queen");
    await userEvent.click(screen.getByRole("button", { name: "Song hochladen" }));
    expect(onSubmit).toHaveBeenCalledWith({ file, title: "", artist: "Queen", language: "de" });
    expect((screen.getByLabelText("Interpret") as HTMLInputElement).value).toBe("");
  });

  it("keeps the form when the upload fails", async () => {
    panel({ onSubmit: vi.fn(async () => false) });
    await userEvent.type(screen.getByLabelText("Songtitel"), "Mein Lied");
    await userEvent.selectOptions(screen.getByLabelText("Sprache"), "Niederländisch");
    await userEvent.click(screen.getByRole("button", { name: "Song hochladen" }));
    expect((screen.getByLabelText("Songtitel") as HTMLInputElement).value).toBe("Mein Lied");
    expect((screen.getByLabelText("Sprache") as HTMLSelectElement).value).toBe("nl");
  });

  it("while uploading shows progress and a pause that works even though the form is held", async () => {
    const { onPause } = panel({ busy: true, uploading: true, progress: 42 });
    // The form is held as a whole through its fieldset.
    expect(screen.getByRole("button", { name: "Wird hochgeladen …" }).matches(":disabled")).toBe(true);
    expect(screen.getByLabelText("Audiodatei").matches(":disabled")).toBe(true);
    expect(screen.getByText("42%")).toBeTruthy();
    expect((screen.getByRole("progressbar") as HTMLProgressElement).value).toBe(42);
    await userEvent.click(screen.getByRole("button", { name: "Pausieren" }));
    expect(onPause).toHaveBeenCalledOnce();
  });

  it("offers the languages in order and the resume hint", () => {
    panel();
    const options = [...(screen.getByLabelText("Sprache") as HTMLSelectElement).options].map((o) => [
      o.value,
      o.text,
    ]);
    expect(options).toEqual([
      ["de", "Deutsch"],
      ["en", "Englisch"],
      ["fr", "Französisch"],
      ["es", "Spanisch"],
      ["it", "Italienisch"],
      ["pt", "Portugiesisch"],
      ["nl", "Niederländisch"],
    ]);
    expect(screen.queryByRole("button", { name: "Pausieren" })).toBeNull();
    expect(
      screen.getByText(
        "Nach einer Unterbrechung dieselbe Datei erneut auswählen. Fertige Abschnitte werden fortgesetzt.",
      ),
    ).toBeTruthy();
  });
});

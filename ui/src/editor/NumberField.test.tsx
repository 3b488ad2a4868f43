import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { NumberField } from "./NumberField";

afterEach(cleanup);

function field(value = 1200) {
  const onCommit = vi.fn();
  const view = render(
    <NumberField label="Start (ms)" value={value} min={0} max={5000} onCommit={onCommit} />,
  );
  return { onCommit, input: screen.getByLabelText<HTMLInputElement>("Start (ms)"), view };
}

describe("NumberField", () => {
  it("commits only when the field is left, then shows the current value again", async () => {
    const { onCommit, input } = field();
    await userEvent.clear(input);
    await userEvent.type(input, "1500");
    expect(onCommit).not.toHaveBeenCalled();
    expect(input.value).toBe("1500");
    await userEvent.tab();
    expect(onCommit).toHaveBeenCalledWith(1500);
    expect(input.value).toBe("1200");
  });

  it("commits on Enter and keeps the focus; leaving afterwards commits nothing more", async () => {
    const { onCommit, input } = field();
    await userEvent.type(input, "{Backspace}5{Enter}");
    expect(onCommit).toHaveBeenCalledExactlyOnceWith(1205);
    expect(document.activeElement).toBe(input);
    await userEvent.tab();
    expect(onCommit).toHaveBeenCalledOnce();
  });

  it("commits an empty text as a value that is not a number", async () => {
    const { onCommit, input } = field();
    await userEvent.clear(input);
    await userEvent.tab();
    expect(onCommit).toHaveBeenCalledWith(Number.NaN);
    expect(input.value).toBe("1200");
  });

  it("commits nothing when the value did not change, and follows a new value", async () => {
    const { onCommit, input, view } = field();
    await userEvent.click(input);
    await userEvent.tab();
    await userEvent.type(input, "{Backspace}0{Enter}");
    expect(onCommit).not.toHaveBeenCalled();
    view.rerender(<NumberField label="Start (ms)" value={800} min={0} max={5000} onCommit={onCommit} />);
    expect(input.value).toBe("800");
  });
});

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

  it("commits on Enter by leaving the field", async () => {
    const { onCommit, input } = field();
    await userEvent.type(input, "{Backspace}5{Enter}");
    expect(onCommit).toHaveBeenCalledExactlyOnceWith(1205);
    expect(document.activeElement).not.toBe(input);
  });

  it("commits an empty text as a value that is not a number", async () => {
    const { onCommit, input } = field();
    await userEvent.clear(input);
    await userEvent.tab();
    expect(onCommit).toHaveBeenCalledWith(Number.NaN);
    expect(input.value).toBe("1200");
  });

  it("commits an unchanged value too, and follows a new value", async () => {
    const { onCommit, input, view } = field();
    await userEvent.click(input);
    await userEvent.tab();
    expect(onCommit).toHaveBeenCalledWith(1200);
    view.rerender(<NumberField label="Start (ms)" value={800} min={0} max={5000} onCommit={onCommit} />);
    expect(input.value).toBe("800");
  });
});

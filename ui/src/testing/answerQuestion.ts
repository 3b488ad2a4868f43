// Answers the app's own confirmation dialog through its buttons, as the user would.
import { screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";

export async function answerQuestion(question: string, button: string): Promise<void> {
  const dialog = await screen.findByRole("dialog", { name: question });
  await userEvent.click(within(dialog).getByRole("button", { name: button }));
}

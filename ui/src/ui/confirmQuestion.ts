// The app's own yes/no question: one at a time, answered in ConfirmDialog (rendered once at the
// root). The web view's window.confirm would label its buttons in its own language.
import { create } from "zustand";

export interface ConfirmOptions {
  confirmLabel?: string;
  cancelLabel?: string;
  danger?: boolean;
}

export interface PendingQuestion extends Required<Omit<ConfirmOptions, "danger">> {
  question: string;
  danger: boolean;
  answer(yes: boolean): void;
}

interface QuestionState {
  pending: PendingQuestion | null;
}

export const useConfirmQuestion = create<QuestionState>()(() => ({ pending: null }));

/** Asks the question; resolves true only when the user confirms. A newer question cancels an open one. */
export function askConfirm(question: string, options: ConfirmOptions = {}): Promise<boolean> {
  useConfirmQuestion.getState().pending?.answer(false);
  return new Promise((resolve) => {
    const answer = (yes: boolean) => {
      if (useConfirmQuestion.getState().pending?.answer === answer)
        useConfirmQuestion.setState({ pending: null });
      resolve(yes);
    };
    useConfirmQuestion.setState({
      pending: {
        question,
        confirmLabel: options.confirmLabel ?? "Ja",
        cancelLabel: options.cancelLabel ?? "Abbrechen",
        danger: options.danger ?? false,
        answer,
      },
    });
  });
}

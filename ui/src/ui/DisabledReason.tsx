// Why a control is disabled, in words beside it; the control names it with aria-describedby.
export function DisabledReason({ id, reason }: { id: string; reason: string }) {
  return reason ? (
    <p id={id} className="hint">
      {reason}
    </p>
  ) : null;
}

/** The aria-describedby value of a control that may carry a reason. */
export const describedBy = (id: string, reason: string) => (reason ? id : undefined);

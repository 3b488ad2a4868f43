// The sessions screen, loaded on demand.
import { Play } from "lucide-react";
import { NotAvailable } from "../ui/NotAvailable";

export default function Sessions() {
  return (
    <NotAvailable
      icon={Play}
      title="Sessions"
      text="Sessions sind in dieser Version noch nicht verfügbar. Sie folgen mit dem nächsten Update."
    />
  );
}

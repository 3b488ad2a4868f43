// Where a player records during `recording`; the studio itself comes with a later update.
import { Mic } from "lucide-react";
import { NotAvailable } from "../ui/NotAvailable";

export function RecordingStudio() {
  return (
    <NotAvailable
      icon={Mic}
      title="Aufnahmestudio"
      text="Das Aufnahmestudio ist in dieser Version noch nicht verfügbar. Aufnehmen und Abgeben folgen mit dem nächsten Update."
    />
  );
}

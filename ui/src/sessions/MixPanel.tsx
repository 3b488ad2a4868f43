// Where the mix settings, progress and the reveal appear; they come with a later update.
import { Music } from "lucide-react";
import { NotAvailable } from "../ui/NotAvailable";

export function MixPanel() {
  return (
    <NotAvailable
      icon={Music}
      title="Mix"
      text="Mix und gemeinsames Anhören sind in dieser Version noch nicht verfügbar. Sie folgen mit dem nächsten Update."
    />
  );
}

// The band's mix library, loaded on demand.
import { Play } from "lucide-react";
import { NotAvailable } from "../ui/NotAvailable";

export default function MixLibrary() {
  return (
    <NotAvailable
      icon={Play}
      title="Eure Mixe"
      text="Die Mix-Bibliothek ist in dieser Version noch nicht verfügbar. Sie folgt mit dem nächsten Update."
    />
  );
}

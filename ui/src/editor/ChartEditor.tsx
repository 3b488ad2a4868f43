// The chart editor, loaded on demand (created anew for each user and song).
import { Play } from "lucide-react";
import { NotAvailable } from "../ui/NotAvailable";

export default function ChartEditor() {
  return (
    <NotAvailable
      icon={Play}
      title="Chart-Editor"
      text="Der Chart-Editor ist in dieser Version noch nicht verfügbar. Er folgt mit dem nächsten Update."
    />
  );
}

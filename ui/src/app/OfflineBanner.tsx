import { WifiOff } from "lucide-react";
import { useOnline } from "./useOnline";

export function OfflineBanner() {
  if (useOnline()) return null;
  return (
    <p className="offline-banner" role="status">
      <WifiOff aria-hidden="true" size={18} />
      Du bist offline. Bereits gespeicherte Takes bleiben auf diesem Rechner. Uploads und gemeinsame
      Änderungen brauchen eine Verbindung.
    </p>
  );
}

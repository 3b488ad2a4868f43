// What a screen that is not built yet shows instead of pretending to work.
import type { LucideIcon } from "lucide-react";

export interface NotAvailableProps {
  icon: LucideIcon;
  title: string;
  text: string;
}

export function NotAvailable({ icon: Icon, title, text }: NotAvailableProps) {
  return (
    <section className="card empty-state" aria-label={title}>
      <Icon className="empty-icon" aria-hidden="true" size={32} />
      <h2>{title}</h2>
      <p>{text}</p>
    </section>
  );
}

// How a session status reads and looks: only an open lobby is highlighted.
import type { SessionStatus } from "./sessionTypes";

export type BadgeLook = "ready" | "progress";

const texts: Readonly<Record<SessionStatus, string>> = {
  lobby: "Besetzung offen",
  recording: "Aufnahme läuft",
  mixing: "Mix entsteht",
  done: "Fertig",
  cancelled: "Abgesagt",
};

export function statusText(status: SessionStatus): string {
  return texts[status] ?? status;
}

export function badgeLook(status: SessionStatus): BadgeLook {
  return status === "lobby" ? "ready" : "progress";
}

export function sessionListLine(count: number, status: SessionStatus): string {
  return `${count} Stimmen · ${statusText(status)}`;
}

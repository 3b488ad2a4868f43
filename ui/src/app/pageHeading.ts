// The main area's heading and subtitle, by page and sign-in.
import type { Page } from "./appState";

export interface PageHeading {
  heading: string;
  subtitle: string;
}

const defaultSubtitle = "Dein Solo. Euer Refrain. Ein ziemlich guter Abend.";

export function pageHeading(page: Page, signedIn: boolean): PageHeading {
  if (page === "setup") {
    return { heading: "Die Bühne vorbereiten.", subtitle: "Verbinde deine App mit eurem privaten Server." };
  }
  if (!signedIn) return { heading: "Eure Stimmen. Ein Song.", subtitle: defaultSubtitle };
  switch (page) {
    case "mixes":
      return { heading: "Das seid ihr.", subtitle: defaultSubtitle };
    case "sessions":
      return { heading: "Die Bühne gehört euch.", subtitle: defaultSubtitle };
    case "editor":
      return {
        heading: "Euer Song. Eure Parts.",
        subtitle: "Macht aus dem Song euren gemeinsamen Auftritt.",
      };
    default:
      return { heading: "Was singt ihr heute?", subtitle: defaultSubtitle };
  }
}

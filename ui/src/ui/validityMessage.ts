// German sentences for the browser's constraint checks, shown beside the field instead of the web
// view's own bubble (which speaks the system's language and vanishes after a few seconds).

export type Checked = Pick<HTMLInputElement, "validity" | "type" | "minLength" | "maxLength" | "min" | "max">;

export function validityMessage(field: Checked): string {
  const v = field.validity;
  if (v.valid) return "";
  if (v.valueMissing) {
    if (field.type === "file") return "Bitte wähle eine Audiodatei.";
    if (field.type === "select-one") return "Bitte wähle einen Eintrag aus.";
    return "Bitte fülle dieses Feld aus.";
  }
  if (v.typeMismatch && field.type === "email") return "Bitte gib eine gültige E-Mail-Adresse ein.";
  if (v.typeMismatch && field.type === "url")
    return "Bitte gib eine vollständige Adresse ein, zum Beispiel https://lyrafold.example.";
  if (v.tooShort) return `Bitte gib mindestens ${field.minLength} Zeichen ein.`;
  if (v.tooLong) return `Bitte gib höchstens ${field.maxLength} Zeichen ein.`;
  if (v.badInput) return "Bitte gib eine Zahl ein.";
  if (v.rangeUnderflow) return `Der Wert muss mindestens ${field.min} sein.`;
  if (v.rangeOverflow) return `Der Wert darf höchstens ${field.max} sein.`;
  if (v.stepMismatch) return "Bitte gib einen gültigen Wert ein.";
  return "Bitte prüfe diese Eingabe.";
}

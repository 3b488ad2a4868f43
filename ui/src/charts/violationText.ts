// The schema validator's descriptions in German, for the summary after "Ungültiges Chart: ".
const typeNames: Readonly<Record<string, string>> = {
  string: "ein Text",
  number: "eine Zahl",
  integer: "eine ganze Zahl",
  object: "ein Objekt",
  array: "eine Liste",
  boolean: "ein Wahrheitswert",
  null: "leer (null)",
};

const rules: ReadonlyArray<readonly [RegExp, (match: RegExpExecArray) => string]> = [
  [/^must be (\w+)$/, (m) => `muss ${typeNames[m[1]!] ?? m[1]} sein`],
  [/^must be >= (.+)$/, (m) => `muss mindestens ${m[1]} sein`],
  [/^must be <= (.+)$/, (m) => `darf höchstens ${m[1]} sein`],
  [/^must be > (.+)$/, (m) => `muss größer als ${m[1]} sein`],
  [/^must be < (.+)$/, (m) => `muss kleiner als ${m[1]} sein`],
  [/^must NOT have more than (\d+) characters$/, (m) => `darf höchstens ${m[1]} Zeichen haben`],
  [/^must NOT have fewer than (\d+) characters$/, (m) => `braucht mindestens ${m[1]} Zeichen`],
  [/^must NOT have more than (\d+) items$/, (m) => `darf höchstens ${m[1]} Einträge haben`],
  [/^must NOT have fewer than (\d+) items$/, (m) => `braucht mindestens ${m[1]} Einträge`],
  [/^must NOT have additional properties$/, () => "hat ein Feld, das nicht vorgesehen ist"],
  [/^must have required property '(.+)'$/, (m) => `braucht das Feld „${m[1]}“`],
  [/^must NOT have duplicate items/, () => "enthält einen Eintrag doppelt"],
  [/^must match pattern "(.+)"$/, (m) => `hat nicht die Form ${m[1]}`],
  [/^must be equal to one of the allowed values$/, () => "hat keinen der erlaubten Werte"],
  [/^must be equal to constant$/, () => "hat nicht den vorgeschriebenen Wert"],
  [/^must match "then" schema$/, () => "passt nicht zu seinem Zeilentyp"],
];

export function violationText(message: string | undefined): string {
  for (const [pattern, text] of rules) {
    const match = pattern.exec(message ?? "");
    if (match) return text(match);
  }
  return "ist ungültig";
}

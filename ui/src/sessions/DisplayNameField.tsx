// "Dein Anzeigename": the one name the create and the join form share.
import { Field } from "../ui/Field";
import { displayNameMax } from "./sessionTypes";

export function DisplayNameField({ value, onChange }: { value: string; onChange(name: string): void }) {
  return (
    <Field
      label="Dein Anzeigename"
      value={value}
      onValue={onChange}
      required
      maxLength={displayNameMax}
      autoComplete="nickname"
    />
  );
}

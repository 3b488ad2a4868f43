// "Dein Anzeigename": the one name the create and the join form share.
import { useId } from "react";
import { displayNameMax } from "./sessionTypes";

export function DisplayNameField({ value, onChange }: { value: string; onChange(name: string): void }) {
  const id = useId();
  return (
    <div className="field">
      <label htmlFor={id}>Dein Anzeigename</label>
      <input
        id={id}
        required
        maxLength={displayNameMax}
        autoComplete="nickname"
        value={value}
        onChange={(e) => onChange(e.target.value)}
      />
    </div>
  );
}

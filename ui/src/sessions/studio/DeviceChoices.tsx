// Device reload, the microphone and output choices and the headphones confirmation.
import { Headphones } from "lucide-react";
import { useId } from "react";
import { PlacedMessages } from "./PlacedMessages";
import type { Studio } from "./useRecordingStudio";

function DeviceSelect(props: {
  label: string;
  value: string;
  names: string[];
  disabled: boolean;
  onValue(v: string): void;
}) {
  const id = useId();
  return (
    <div className="field">
      <label htmlFor={id}>{props.label}</label>
      <select
        id={id}
        value={props.value}
        disabled={props.disabled}
        onChange={(event) => props.onValue(event.target.value)}
      >
        <option value="">Systemstandard</option>
        {props.names.map((name) => (
          <option key={name} value={name}>
            {name}
          </option>
        ))}
      </select>
    </div>
  );
}

export function DeviceChoices({ studio }: { studio: Studio }) {
  const { locked, devices } = studio;
  return (
    <div className="studio-devices">
      <button
        type="button"
        className="text-button"
        disabled={locked}
        onClick={() => void studio.reloadDevices()}
      >
        Geräte neu laden
      </button>
      <PlacedMessages studio={studio} at="devices" />
      <DeviceSelect
        label="Mikrofon"
        value={studio.chosenInput}
        names={devices.inputs}
        disabled={locked}
        onValue={studio.setChosenInput}
      />
      <DeviceSelect
        label="Kopfhörer / Ausgabe"
        value={studio.chosenOutput}
        names={devices.outputs}
        disabled={locked}
        onValue={studio.setChosenOutput}
      />
      <label className="studio-check">
        <input
          type="checkbox"
          checked={studio.headphones}
          disabled={locked}
          onChange={(event) => studio.setHeadphones(event.target.checked)}
        />
        <Headphones aria-hidden="true" size={16} />
        Ich nutze Kopfhörer, damit kein Instrumental im Mikrofon landet.
      </label>
    </div>
  );
}

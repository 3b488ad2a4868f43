// The host's mix settings and "Mix starten" while the session records.
import { Sparkles } from "lucide-react";
import { useId } from "react";
import { noSeparatedVoiceReason } from "../../library/songVoice";
import { DisabledReason, describedBy } from "../../ui/DisabledReason";
import { mixPresets, type MixSettings } from "./mixTypes";

export interface MixSettingsFormProps {
  settings: MixSettings;
  onSettings(settings: MixSettings): void;
  // False: the song has no vocal stem, so the guide option is off and says why.
  voiceSeparated: boolean;
  busy: boolean;
  audioBusy: boolean;
  onStart(): void;
}

export function MixSettingsForm({
  settings,
  onSettings,
  voiceSeparated,
  busy,
  audioBusy,
  onStart,
}: MixSettingsFormProps) {
  const presetId = useId();
  const strengthId = useId();
  const guideReasonId = useId();
  const guideReason = voiceSeparated ? "" : noSeparatedVoiceReason;
  const change = (fields: Partial<MixSettings>) => onSettings({ ...settings, ...fields });
  return (
    <div className="mix-settings">
      <h3>Euer Mix, euer Geschmack</h3>
      <p>
        Alle ausgewählten Takes werden mit dem Instrumental gemischt. Ein gestarteter Mix friert diese Auswahl
        ein.
      </p>
      <div className="field">
        <label htmlFor={presetId}>Sound</label>
        <select
          id={presetId}
          value={settings.preset}
          disabled={busy}
          onChange={(event) => change({ preset: event.target.value as MixSettings["preset"] })}
        >
          {mixPresets.map((preset) => (
            <option key={preset.value} value={preset.value}>
              {preset.label}
            </option>
          ))}
        </select>
      </div>
      <label className="mix-check">
        <input
          type="checkbox"
          checked={settings.autotune}
          disabled={busy}
          onChange={(event) => change({ autotune: event.target.checked })}
        />
        Tonhöhe korrigieren
      </label>
      <div className="field">
        <label htmlFor={strengthId}>{`Stärke · ${Math.round(settings.strength * 100)} %`}</label>
        <input
          id={strengthId}
          type="range"
          min={0}
          max={1}
          step={0.05}
          value={settings.strength}
          disabled={busy || !settings.autotune}
          onChange={(event) => change({ strength: Number(event.target.value) })}
        />
      </div>
      <label className="mix-check">
        <input
          type="checkbox"
          checked={settings.guide && voiceSeparated}
          disabled={busy || !voiceSeparated}
          aria-describedby={describedBy(guideReasonId, guideReason)}
          onChange={(event) => change({ guide: event.target.checked })}
        />
        Originalstimme leise dazumischen
      </label>
      <DisabledReason id={guideReasonId} reason={guideReason} />
      <button type="button" className="button primary" disabled={busy || audioBusy} onClick={onStart}>
        <Sparkles aria-hidden="true" size={16} />
        Mix starten
      </button>
    </div>
  );
}

// The player of a finished mix: the stage, the output, playing alone, and the band's reveal.
import { Play, Sparkles, Square } from "lucide-react";
import { useId, type ReactNode } from "react";
import type { PlayerRow } from "../sessionTypes";
import type { MixRow } from "./mixTypes";
import { RevealStage } from "./RevealStage";
import type { StageLine } from "./stage";
import type { RevealPlayerState } from "./useRevealPlayer";

export interface RevealPlayerProps {
  mix: MixRow;
  lines: readonly StageLine[];
  players: readonly PlayerRow[];
  me: PlayerRow | null;
  isHost: boolean;
  desktop: boolean;
  busy: boolean;
  player: RevealPlayerState;
  act(action: () => Promise<unknown>): void;
  downloads: ReactNode;
}

export const desktopOnlyMixText =
  "Öffne diesen Mix in der Desktop-App, um ihn anzuhören oder herunterzuladen.";

export function RevealPlayer(props: RevealPlayerProps) {
  const { mix, lines, players, me, isHost, desktop, busy, player, act } = props;
  const outputId = useId();
  const running = player.status.running;
  const readyCount = players.filter((p) => p.reveal_ready).length;
  return (
    <div className="reveal-player">
      <header className="reveal-heading">
        <Sparkles aria-hidden="true" size={22} />
        <div>
          <p className="reveal-kicker">Das seid ihr.</p>
          <h3>Euer gemeinsamer Song</h3>
          <p className="reveal-song">{`${mix.title} · ${mix.artist}`}</p>
        </div>
      </header>
      <RevealStage
        status={player.status}
        sync={player.sync}
        lines={lines}
        credits={mix.credits}
        title={mix.title}
      />
      {desktop ? (
        <div className="reveal-controls">
          <div className="field">
            <label htmlFor={outputId}>Ausgabe</label>
            <select
              id={outputId}
              value={player.output}
              disabled={busy || running}
              onChange={(event) => player.setOutput(event.target.value)}
            >
              <option value="">Systemstandard</option>
              {player.outputs.map((name) => (
                <option key={name} value={name}>
                  {name}
                </option>
              ))}
            </select>
          </div>
          <div className="mix-actions">
            {player.preparedId ? (
              <>
                <button
                  type="button"
                  className="button primary"
                  disabled={busy || running}
                  onClick={() => act(() => player.play())}
                >
                  <Play aria-hidden="true" size={16} />
                  Für mich abspielen
                </button>
                {running && (
                  <button type="button" className="button secondary" onClick={player.stop}>
                    <Square aria-hidden="true" size={16} />
                    Stoppen
                  </button>
                )}
                {isHost && (
                  <button
                    type="button"
                    className="button secondary"
                    disabled={busy || running || !me?.reveal_ready}
                    onClick={() => act(player.schedule)}
                  >
                    <Sparkles aria-hidden="true" size={16} />
                    Gemeinsamen Reveal starten
                  </button>
                )}
              </>
            ) : (
              <button
                type="button"
                className="button primary"
                disabled={busy}
                onClick={() => act(player.prepare)}
              >
                {busy ? "Mix wird geladen …" : "Player vorbereiten"}
              </button>
            )}
          </div>
          <p className="reveal-ready">
            {`${readyCount} Player vorbereitet. Der Host plant den gemeinsamen Start mit 15 Sekunden Vorlauf.`}
          </p>
          {props.downloads}
        </div>
      ) : (
        <p className="notice">{desktopOnlyMixText}</p>
      )}
    </div>
  );
}

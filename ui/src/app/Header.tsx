import { AudioLines, CircleHelp, LogOut, Settings } from "lucide-react";
import type { RefObject } from "react";

export interface HeaderProps {
  runtimeLabel: string;
  signedIn: boolean;
  rootBusy: boolean;
  helpButtonRef: RefObject<HTMLButtonElement | null>;
  onHelp(): void;
  onSignOut(): void;
  onSetup(): void;
}

export function Header({
  runtimeLabel,
  signedIn,
  rootBusy,
  helpButtonRef,
  onHelp,
  onSignOut,
  onSetup,
}: HeaderProps) {
  return (
    <header className="header">
      <span className="brand">
        <AudioLines className="brand-mark" aria-hidden="true" size={26} />
        <span>
          lyra<span className="brand-accent">fold</span>
        </span>
      </span>
      <div className="header-actions">
        <button ref={helpButtonRef} type="button" className="button ghost help-button" onClick={onHelp}>
          <CircleHelp aria-hidden="true" size={18} />
          So funktioniert Lyrafold
        </button>
        <span className="runtime-label" data-testid="runtime-label">
          {runtimeLabel}
        </span>
        {signedIn && (
          <button type="button" className="button ghost" disabled={rootBusy} onClick={onSignOut}>
            <LogOut aria-hidden="true" size={18} />
            Abmelden
          </button>
        )}
        <button
          type="button"
          className="icon-button"
          aria-label="Einrichtung öffnen"
          title="Einrichtung öffnen"
          onClick={onSetup}
        >
          <Settings aria-hidden="true" size={20} />
        </button>
      </div>
    </header>
  );
}

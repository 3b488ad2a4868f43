// Lyrics from outside: paste, import (also by dropping a file on the editor), export.
import { useRef, useState } from "react";
import { PasteLyricsDialog } from "./PasteLyricsDialog";
import type { LyricsTools } from "./useLyricsTools";

export interface LyricsBarProps {
  tools: LyricsTools;
  saving: boolean;
}

export function LyricsBar({ tools, saving }: LyricsBarProps) {
  const [pasting, setPasting] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);
  return (
    <div className="lyrics-bar">
      <button type="button" className="button secondary" disabled={saving} onClick={() => setPasting(true)}>
        Liedtext einfügen
      </button>
      <button
        type="button"
        className="button secondary"
        disabled={saving}
        onClick={() => fileInput.current?.click()}
      >
        Datei importieren
      </button>
      <input
        ref={fileInput}
        type="file"
        accept=".lrc,.txt,text/plain"
        hidden
        aria-label="Liedtext-Datei (LRC oder UltraStar)"
        onChange={(event) => {
          const file = event.target.files?.[0];
          event.target.value = "";
          if (file) void tools.importFile(file);
        }}
      />
      <span className="hint">LRC oder UltraStar-TXT; du kannst die Datei auch auf den Editor ziehen.</span>
      <button type="button" className="button secondary" onClick={() => tools.exportFile("lrc")}>
        Als LRC exportieren
      </button>
      <button type="button" className="button secondary" onClick={() => tools.exportFile("ultrastar")}>
        Als UltraStar exportieren
      </button>
      {tools.exported && (
        <p className="hint" role="status">
          {tools.exported}
        </p>
      )}
      {pasting && <PasteLyricsDialog onPaste={tools.paste} onClose={() => setPasting(false)} />}
    </div>
  );
}

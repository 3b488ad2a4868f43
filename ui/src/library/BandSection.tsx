// The band section at the top of the library: selector, invite (owner only), founding, joining.
import { UserPlus } from "lucide-react";
import { useEffect, useId, useRef, useState } from "react";
import { inviteLink, parseInviteToken } from "../accounts/parseInviteToken";
import { useAppState } from "../app/appState";
import { useBackend } from "../app/BackendContext";
import type { Busy } from "../app/useBusy";
import { createInvite, foundBand, joinBand } from "./bands";
import { FoundOrJoin } from "./FoundOrJoin";
import { InviteBox } from "./InviteBox";
import type { BandList } from "./useBandList";

export const inviteCopiedNotice = "Einladungslink kopiert.";

export interface BandSectionProps {
  list: BandList;
  library: Busy;
  uploadRunning: boolean;
  /** The live-update state of the selected band's library; empty when none is selected. */
  liveStatus: string;
}

export function BandSection({ list, library, uploadRunning, liveStatus }: BandSectionProps) {
  const { client, connection, user } = useBackend();
  const groupId = useAppState((state) => state.groupId);
  const setGroupId = useAppState((state) => state.setGroupId);
  // The link belongs to the band it was made for.
  const [invite, setInvite] = useState<{ groupId: string; link: string } | null>(null);
  // A change of band drops the link for good: coming back shows no stale one.
  useEffect(() => setInvite(null), [groupId]);
  const currentGroup = useRef(groupId);
  currentGroup.current = groupId;
  // Open by default while the loaded list is empty, until the user opens or closes it.
  const [foundJoinToggled, setFoundJoinToggled] = useState<boolean | null>(null);
  const selectId = useId();
  const selected = list.bands.find((band) => band.id === groupId);
  const emptyAfterLoad = list.loaded && list.bands.length === 0;

  const makeInvite = () =>
    library.run(async () => {
      const token = await createInvite(client, groupId);
      if (currentGroup.current === groupId) setInvite({ groupId, link: inviteLink(connection.url, token) });
    });
  const copyInvite = (link: string) =>
    library.run(async () => {
      await navigator.clipboard.writeText(link);
      library.setNotice(inviteCopiedNotice);
    });
  const found = (name: string) =>
    library.run(async () => {
      const id = await foundBand(client, name.trim(), user.id);
      await list.reload();
      useAppState.getState().setGroupId(id);
    });
  const join = (text: string) =>
    library.run(async () => {
      const id = await joinBand(client, parseInviteToken(text));
      await list.reload();
      useAppState.getState().setGroupId(id);
    });

  const shownInvite = invite && invite.groupId === groupId ? invite.link : null;
  return (
    <section className="card bands" aria-label="Deine Gruppe">
      <div className="band-row">
        <div className="field band-select">
          <label htmlFor={selectId}>Deine Band</label>
          <select
            id={selectId}
            value={selected ? groupId : ""}
            disabled={list.loading || uploadRunning}
            onChange={(event) => setGroupId(event.target.value)}
          >
            <option value="" disabled>
              Gruppe wählen
            </option>
            {list.bands.map((band) => (
              <option key={band.id} value={band.id}>
                {band.name}
              </option>
            ))}
          </select>
        </div>
        {liveStatus && (
          <span className="connection-status" role="status" aria-live="polite">
            {liveStatus}
          </span>
        )}
        {selected && selected.owner_id === user.id && (
          <button
            type="button"
            className="button secondary"
            disabled={library.busy}
            onClick={() => void makeInvite()}
          >
            <UserPlus aria-hidden="true" size={18} />
            Freunde einladen
          </button>
        )}
      </div>
      {shownInvite && <InviteBox link={shownInvite} onCopy={() => void copyInvite(shownInvite)} />}
      <FoundOrJoin
        open={foundJoinToggled ?? emptyAfterLoad}
        onToggle={setFoundJoinToggled}
        disabled={library.busy || uploadRunning}
        onFound={found}
        onJoin={join}
      />
    </section>
  );
}

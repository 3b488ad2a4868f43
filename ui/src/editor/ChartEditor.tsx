// The chart editor, loaded on demand (created anew for each user and song).
import { useAppState } from "../app/appState";
import { useBackend } from "../app/BackendContext";
import { EditorScreen } from "./EditorScreen";

export default function ChartEditor() {
  const { client, user } = useBackend();
  const songId = useAppState((state) => state.songId);
  return <EditorScreen client={client} userId={user.id} songId={songId} />;
}

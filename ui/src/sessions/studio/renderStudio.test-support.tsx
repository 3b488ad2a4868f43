// Renders the studio for the signed-in user "me" against a stand-in backend.
import type { Session, User } from "@supabase/supabase-js";
import { render } from "@testing-library/react";
import { BackendContext } from "../../app/BackendContext";
import { ConfirmDialog } from "../../ui/ConfirmDialog";
import type { FakeStudioBackend } from "./fakeStudio.test-support";
import { RecordingStudio, type RecordingStudioProps } from "./RecordingStudio";

export const testServer = { url: "https://api.example.org", key: "k" };

export function renderStudio(backend: FakeStudioBackend, props: RecordingStudioProps) {
  const value = {
    client: backend.asClient(),
    connection: testServer,
    session: {} as Session,
    user: { id: "me" } as User,
  };
  return render(
    <BackendContext.Provider value={value}>
      <RecordingStudio {...props} />
      <ConfirmDialog />
    </BackendContext.Provider>,
  );
}

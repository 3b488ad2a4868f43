// The backend operations on bands.
import type { BackendClient } from "../lib/backendClient";

export interface Band {
  id: string;
  name: string;
  owner_id: string;
}

// The backend returns only the caller's bands.
export async function loadBands(client: BackendClient): Promise<Band[]> {
  const { data, error } = await client
    .from("groups")
    .select("id,name,owner_id")
    .order("created_at", { ascending: true });
  if (error) throw error;
  return data as Band[];
}

export async function foundBand(client: BackendClient, name: string, ownerId: string): Promise<string> {
  const { data, error } = await client
    .from("groups")
    .insert({ name, owner_id: ownerId })
    .select("id")
    .single();
  if (error) throw error;
  return (data as { id: string }).id;
}

export async function createInvite(client: BackendClient, groupId: string): Promise<string> {
  const { data, error } = await client.rpc("create_group_invite", { p_group: groupId });
  if (error) throw error;
  return String(data);
}

export async function joinBand(client: BackendClient, token: string): Promise<string> {
  const { data, error } = await client.rpc("join_group", { p_token: token });
  if (error) throw error;
  return String(data);
}

// Larger fixtures built from the helpers: a band with a friend and an outsider, a ready song.
import { randomBytes } from "node:crypto";
import pg from "pg";
import {
  env,
  joinBand,
  newBand,
  processSong,
  registerSong,
  signedUpMember,
  type Member,
  type Song,
} from "./helpers.js";
import { uploadWhole } from "./tusClient.js";

export type Cast = { owner: Member; friend: Member; stranger: Member; band: string };

/** The owner's band with the friend in it; the stranger has a band of their own. */
export async function bandWithStranger(): Promise<Cast> {
  const [owner, friend, stranger] = await Promise.all([
    signedUpMember("owner"),
    signedUpMember("friend"),
    signedUpMember("stranger"),
  ]);
  const band = await newBand(owner);
  await joinBand(owner, band, friend);
  await newBand(stranger);
  return { owner, friend, stranger, band };
}

/** Registers, uploads, completes and processes a song, which is then `ready`. */
export async function readySong(owner: Member, band: string, withStems = true): Promise<Song> {
  const bytes = randomBytes(3000);
  const song = await registerSong(owner, band, bytes);
  await uploadWhole({ client: owner.client, bucket: "songs", objectName: song.original_path, bytes });
  const completed = await owner.client.rpc("complete_song_upload", { p_song: song.id });
  if (completed.error) throw new Error(completed.error.message);
  await processSong(band, song.id, withStems);
  return song;
}

/** A bucket of its own with a small size limit, without policies: written with the service key. */
export async function smallBucket(limit: number): Promise<string> {
  const bucket = `klein-${randomBytes(4).toString("hex")}`;
  const admin = new pg.Client({ connectionString: env.ownerDatabaseUrl });
  await admin.connect();
  try {
    await admin.query(
      "insert into storage.buckets (id, name, public, file_size_limit) values ($1, $1, false, $2)",
      [bucket, limit],
    );
  } finally {
    await admin.end();
  }
  return bucket;
}

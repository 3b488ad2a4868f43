// The shared backend stand-in with the library's vocabulary: reads are per band, songs and jobs.
import { FakeBackendClient, type Read } from "../testing/fakeBackendClient.test-support";

const ofBand = (band: string) => (read: Read) => read.filters.group_id === band;

export class FakeLibraryClient extends FakeBackendClient {
  /** Answers the pending reads of the band (songs and jobs) and forgets them. */
  answer(band: string, songs: unknown[], jobs: unknown[] = []) {
    for (const read of this.take(ofBand(band))) read.resolve(read.table === "songs" ? songs : jobs);
  }

  failReads(band: string, message: string) {
    for (const read of this.take(ofBand(band))) read.fail(message);
  }

  pending(band: string): number {
    return this.reads.filter(ofBand(band)).length;
  }
}

// The half of a song upload that only runs once an upload starts: the file's digest and the
// resumable upload client. Fetched on demand, so the first screen's module does not carry them.
export { songFileDigest } from "./songDigest";
export { startResumableUpload } from "../lib/resumableUpload";

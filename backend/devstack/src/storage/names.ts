// Object and bucket names that may reach the file system and the object table.

const controlChars = /[\u0000-\u001f\u007f]/;

/** A name is refused when it could escape its bucket or confuse paths: `..`, a leading `/`, control characters. */
export function validObjectName(name: string): boolean {
  if (name.length === 0 || name.length > 1024) return false;
  if (name.startsWith("/") || controlChars.test(name) || name.includes("\\")) return false;
  return name.split("/").every((segment) => segment !== "" && segment !== "." && segment !== "..");
}

export function validBucketName(name: string): boolean {
  return /^[A-Za-z0-9_][A-Za-z0-9_.-]{0,99}$/.test(name) && !name.includes("..");
}

/** Splits `<bucket>/<object path>` from the rest of a storage URL path (already decoded). */
export function splitBucketPath(rest: string): { bucket: string; name: string } | undefined {
  const slash = rest.indexOf("/");
  if (slash <= 0) return undefined;
  return { bucket: rest.slice(0, slash), name: rest.slice(slash + 1) };
}

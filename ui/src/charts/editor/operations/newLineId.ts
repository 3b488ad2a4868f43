// "l_" and a version 4 UUID from the platform's secure generator, as 32 lower-case hex digits.
export function newLineId(): string {
  return `l_${crypto.randomUUID().replaceAll("-", "").toLowerCase()}`;
}

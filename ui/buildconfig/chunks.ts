// Which hashed file a module lands in. The screens loaded on demand and the pieces they share
// get files of their own, so a screen that is never opened is never parsed.
const groups: ReadonlyArray<readonly [RegExp, string]> = [
  [/\/src\/charts\/validateChart\.|\/node_modules\/ajv\//, "chart-validation"],
  // Only the play icon the screens loaded on demand share; the frame's icons and the icon set's
  // helpers belong to the entry module.
  [/\/node_modules\/lucide-react\/dist\/esm\/icons\/play\.m?js$/, "icon-play"],
  [/\/src\/sessions\//, "sessions"],
  // The waveform component is only drawn by the editor.
  [
    /\/src\/charts\/ChartEditor|\/src\/charts\/editor\/|\/src\/charts\/lyrics\/|\/src\/editor\/|\/node_modules\/wavesurfer\.js\//,
    "chart-editor",
  ],
  [/\/src\/mixes\//, "mix-library"],
];

export function chunkFor(moduleId: string): string | null {
  const id = moduleId.replaceAll("\\", "/");
  for (const [pattern, name] of groups) {
    if (pattern.test(id)) return name;
  }
  return null;
}

// The only failure the chart file readers raise: a German sentence, naming the line where one is
// at fault. Anything else escaping a reader is a fault of the reader.
export class ChartImportError extends Error {
  override name = "ChartImportError";
}

export function lineError(lineNumber: number, sentence: string): ChartImportError {
  return new ChartImportError(`Zeile ${lineNumber}: ${sentence}`);
}

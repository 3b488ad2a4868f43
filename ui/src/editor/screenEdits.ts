// The edits the editor's controls make, each a chart → chart function built from the editing
// operations. They throw the operation's or validation's message; the editor keeps its chart then.
import type { Chart, Line, Song } from "../charts/chartTypes";
import { indexOfLine } from "../charts/editor/operations/lineOrder";
import { lineTypeForSingers } from "../charts/editor/operations/lineTypeForSingers";
import { replaceLine } from "../charts/editor/operations/replaceLine";
import { retimeLine } from "../charts/editor/operations/retimeLine";
import { keepWordTimes } from "./keepWordTimes";

export type Edit = (chart: Chart) => Chart;

function lineOf(chart: Chart, id: string): Line {
  return chart.lines[indexOfLine(chart.lines, id)]!;
}

function changeLine(id: string, change: (line: Line) => Line): Edit {
  return (chart) => replaceLine(chart, id, change(lineOf(chart, id)));
}

// The region may be dropped past the song's end; the line then ends with the song.
export function retimeFromRegion(id: string, startMs: number, endMs: number): Edit {
  return (chart) => {
    const { durationMs } = chart.song;
    return changeLine(id, (line) =>
      retimeLine(line, Math.min(startMs, durationMs - 1), Math.min(endMs, durationMs)),
    )(chart);
  };
}

// A field commits one bound; the other stays. A value that is not a number reaches validation.
export function retimeFromField(id: string, bound: "start" | "end", value: number): Edit {
  return changeLine(id, (line) =>
    bound === "start" ? retimeLine(line, value, line.endMs) : retimeLine(line, line.startMs, value),
  );
}

export function changeLineText(id: string, text: string): Edit {
  return changeLine(id, (line) => ({
    ...line,
    text,
    words: keepWordTimes(line.words, text, line.startMs, line.endMs),
  }));
}

export function toggleSinger(id: string, part: string, sings: boolean): Edit {
  return changeLine(id, (line) => {
    const singers = sings
      ? line.singers.includes(part)
        ? line.singers
        : [...line.singers, part]
      : line.singers.filter((singer) => singer !== part);
    return { ...line, singers, type: lineTypeForSingers(singers) };
  });
}

export function changeWordTime(id: string, index: number, bound: "start" | "end", value: number): Edit {
  return changeLine(id, (line) => ({
    ...line,
    words: line.words.map((word, i) =>
      i !== index ? word : bound === "start" ? { ...word, startMs: value } : { ...word, endMs: value },
    ),
  }));
}

export type SongField = keyof Pick<Song, "title" | "artist" | "key" | "bpm">;

export function changeSong<F extends SongField>(field: F, value: Song[F]): Edit {
  return (chart) => ({ ...chart, song: { ...chart.song, [field]: value } });
}

// Stand-ins for wavesurfer.js and its regions plugin (jsdom draws no canvas): the view reports
// ready at once, and the test moves the region it drew and ends the drag.
type Listener = () => void;

export interface FakeRegion {
  start: number;
  end: number;
  drag: boolean;
  resize: boolean;
  minLength: number;
  content: string;
  removed: boolean;
  listeners: Map<string, Listener>;
}

export const drawnRegions: FakeRegion[] = [];
// Every scroll offset the editor asked the view for.
export const scrolls: number[] = [];

// The region on screen now.
export function currentRegion(): FakeRegion {
  const region = drawnRegions.filter((r) => !r.removed).at(-1);
  if (!region) throw new Error("no region drawn");
  return region;
}

// What the user's drag does: the region moves, then the plugin reports the end of the update.
export function dragRegion(startSeconds: number, endSeconds: number) {
  const region = currentRegion();
  region.start = startSeconds;
  region.end = endSeconds;
  region.listeners.get("update-end")?.();
}

export const regionsModule = {
  default: {
    create: () => ({
      addRegion(params: Omit<FakeRegion, "removed" | "listeners">) {
        const region: FakeRegion = { ...params, removed: false, listeners: new Map() };
        drawnRegions.push(region);
        return Object.assign(region, {
          on(event: string, listener: Listener) {
            region.listeners.set(event, listener);
            return () => region.listeners.delete(event);
          },
          remove() {
            region.removed = true;
          },
        });
      },
    }),
  },
};

export const waveSurferModule = {
  default: {
    create: (options: { duration: number }) => {
      const wrapper = document.createElement("div");
      return {
        on(event: string, listener: Listener) {
          if (event === "ready") queueMicrotask(listener);
          return () => undefined;
        },
        getWrapper: () => wrapper,
        getWidth: () => 800,
        getDuration: () => options.duration,
        setScroll: (offset: number) => void scrolls.push(offset),
        destroy: () => undefined,
      };
    },
  },
};

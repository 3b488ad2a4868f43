// What a user does in a real app window during the reveal, through WebDriver, and the sampling of
// the engine's position timeline from inside the page.

export function windowActions(app) {
  const actions = {
    // Two animation frames: a screenshot then shows what the last update rendered.
    painted: () =>
      app.executeAsync(
        `requestAnimationFrame(() => requestAnimationFrame(arguments[0]))`,
      ),
    hasText: (text) =>
      app.execute(`return document.body.textContent.includes(arguments[0])`, [
        text,
      ]),
    waitText: (text, timeoutMs = 30000) =>
      app.waitFor(
        `return document.body.textContent.includes(${JSON.stringify(text)})`,
        timeoutMs,
      ),
    waitButton: (name, timeoutMs = 30000) =>
      app.waitFor(
        `return [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === ${JSON.stringify(name)} && !b.disabled)`,
        timeoutMs,
      ),
    async setField(label, value) {
      const id = await app.execute(
        `return [...document.querySelectorAll("label")].find((l) => l.textContent === arguments[0])?.htmlFor`,
        [label],
      );
      await app.type(await app.find(`[id="${id}"]`), value);
    },
    // A real click through WebDriver on the enabled button with this text.
    async clickButton(name) {
      await actions.waitButton(name);
      await app.execute(
        `const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0] && !b.disabled);
         button.setAttribute("data-click", "1");`,
        [name],
      );
      await app.click(await app.find(`button[data-click="1"]`));
      await app.execute(
        `document.querySelector('button[data-click="1"]')?.removeAttribute("data-click")`,
      );
    },
    async signIn(user) {
      await actions.waitButton("Anmelden");
      await actions.setField("E-Mail", user.email);
      await actions.setField("Passwort", user.password);
      await actions.clickButton("Anmelden");
      await app.waitFor(
        `return [...document.querySelectorAll("h1, h2")].some((h) => h.textContent.startsWith("Eure Setlist"))`,
        30000,
      );
    },
    openSession: (id) =>
      app.execute(
        `window.__lyrafoldAppState.getState().openSession(arguments[0])`,
        [id],
      ),
    invoke: (name, args = {}) =>
      app.executeAsync(
        `const done = arguments[arguments.length - 1];
         window.__LYRAFOLD__.invoke(arguments[0], arguments[1]).then(
           (value) => done({ value }), (error) => done({ error: String(error?.message ?? error) }));`,
        [name, args],
      ),
    // Polls the engine until `check(status)` holds.
    async waitStatus(check, timeoutMs = 30000) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const answer = await actions.invoke("audio_status");
        if (answer.value && check(answer.value)) return answer.value;
        if (Date.now() > deadline)
          throw new Error(
            `engine status never matched: ${JSON.stringify(answer)}`,
          );
        await new Promise((r) => setTimeout(r, 50));
      }
    },
    // The notice line's saved path after a download button.
    async download(format) {
      await actions.clickButton(`${format} herunterladen`);
      const text = await app.waitFor(
        `return [...document.querySelectorAll(".notice, [role=status]")].map((n) => n.textContent).find((t) => t.startsWith("Gespeichert: ") && t.endsWith(".${format.toLowerCase()}"))`,
        30000,
      );
      return text.slice("Gespeichert: ".length);
    },
  };
  return actions;
}

// The wall clock minus the monotonic clock of this machine, in ms (node's hrtime reads the same
// monotonic clock as the engines): the read with the shortest gap between its two stamps.
function wallMinusMonotonic() {
  let best = { gap: Infinity, offset: 0 };
  for (let i = 0; i < 50; i += 1) {
    const before = Number(process.hrtime.bigint()) / 1e6;
    const wall = Date.now();
    const after = Number(process.hrtime.bigint()) / 1e6;
    if (after - before < best.gap)
      best = { gap: after - before, offset: wall + 0.5 - (before + after) / 2 };
  }
  return best.offset;
}

// Samples the engine's position for `durationMs`, each reading stamped by the engine itself with
// the instant of its monotonic clock it holds for (the automation app's `test_audio_position`),
// so the bridge's trips, which swing by tens of milliseconds on a busy machine, never enter.
// Instants come back on this machine's wall clock (`at`, ms).
export async function sampleTimeline(app, durationMs, everyMs = 15) {
  const samples = await app.executeAsync(
    `const [durationMs, everyMs, done] = arguments;
     const samples = [];
     const end = performance.now() + durationMs;
     (async () => {
       while (performance.now() < end) {
         const reading = await window.__LYRAFOLD__.invoke("test_audio_position", {});
         samples.push(reading);
         await new Promise((r) => setTimeout(r, everyMs));
       }
       done(samples);
     })().catch((error) => done({ error: String(error) }));`,
    [durationMs, everyMs],
  );
  if (!Array.isArray(samples))
    throw new Error(`sampling failed: ${samples.error}`);
  const offset = wallMinusMonotonic();
  return samples.map((s) => ({
    at: s.monotonicMs + offset,
    running: s.running,
    positionMs: s.positionMs,
  }));
}

// The mean without the lowest and highest tenth (a late status answer now and then). Not the
// median: each app reports a new position once per device buffer, so the paired differences take
// two values around the true one, and a median would pick one of them.
const trimmedMean = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const cut = Math.floor(sorted.length / 10);
  const kept = sorted.slice(cut, sorted.length - cut);
  return kept.reduce((sum, v) => sum + v, 0) / kept.length;
};

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};

/**
 * Compares two position timelines at the same wall instants: for every playing sample of `a`, the
 * nearest playing sample of `b` carried to that instant (positions advance one millisecond per
 * millisecond). Positive differences mean `a` is ahead.
 */
export function compareTimelines(a, b) {
  const playing = (samples) =>
    samples.filter((s) => s.running && s.positionMs >= 0);
  const pa = playing(a);
  const pb = playing(b);
  if (pa.length < 10 || pb.length < 10)
    throw new Error(
      `too few playing samples: ${pa.length} and ${pb.length} of ${a.length} and ${b.length}`,
    );
  const differences = [];
  for (const s of pa) {
    let nearest = pb[0];
    for (const t of pb)
      if (Math.abs(t.at - s.at) < Math.abs(nearest.at - s.at)) nearest = t;
    if (Math.abs(nearest.at - s.at) > 50) continue;
    differences.push(s.positionMs - (nearest.positionMs + (s.at - nearest.at)));
  }
  // How far each timeline advanced against the wall clock it was sampled on. On a loaded machine
  // a stream can underrun: its position then falls behind the wall clock, as the sound really
  // came late, and the reading says nothing about the start.
  const advance = (p) =>
    (p.at(-1).positionMs - p[0].positionMs) / (p.at(-1).at - p[0].at);
  const rateA = advance(pa);
  const rateB = advance(pb);
  return {
    pairs: differences.length,
    offset: trimmedMean(differences),
    p10: quantile(differences, 0.1),
    p90: quantile(differences, 0.9),
    rateA,
    rateB,
    keptPace: Math.abs(rateA - 1) < 0.02 && Math.abs(rateB - 1) < 0.02,
  };
}

/**
 * How late a timeline plays against the reveal moment on the shared machine clock (positive:
 * behind it): apps and server share one clock here, so each app's own miss can be told apart.
 */
export function lateness(samples, revealAtMs) {
  const playing = samples.filter((s) => s.running && s.positionMs >= 0);
  return playing.length
    ? trimmedMean(playing.map((s) => s.at - revealAtMs - s.positionMs))
    : Number.NaN;
}

// The engine's server clock readings since the last clear, as the page marked them: per reading
// the offset to the engine's clock, the kept trip, the reported error, probes and connections.
export const clockReadings = (app) =>
  app.execute(
    `return performance.getEntriesByName("lyrafold-server-clock").map((e) => e.detail)`,
  );

export const clearClockReadings = (app) =>
  app.execute(`performance.clearMarks("lyrafold-server-clock")`);

// The three large screens live in modules of their own, fetched the first time they are shown.
// A slot is the module's default export rendered under its loading line.
import { lazy, Suspense, type ComponentType } from "react";

interface LazySlot {
  Screen: ComponentType;
  loading: string;
}

function slot(load: () => Promise<{ default: ComponentType }>, loading: string): LazySlot {
  return { Screen: lazy(load), loading };
}

export const lazySlots = {
  sessions: slot(() => import("../sessions/Sessions"), "Sessions werden geladen …"),
  editor: slot(() => import("../editor/ChartEditor"), "Editor wird geladen …"),
  mixes: slot(() => import("../mixes/MixLibrary"), "Mixe werden geladen …"),
} as const;

export type LazyPage = keyof typeof lazySlots;

export function LazyScreen({ page, screenKey }: { page: LazyPage; screenKey?: string }) {
  const { Screen, loading } = lazySlots[page];
  return (
    <Suspense
      fallback={
        <p role="status" className="notice">
          {loading}
        </p>
      }
    >
      <Screen key={screenKey} />
    </Suspense>
  );
}

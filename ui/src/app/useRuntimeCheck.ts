import { useEffect, useState } from "react";
import { isDesktopApp } from "../lib/native";
import { loadRuntimeInfo } from "./runtimeInfo";
import type { RuntimeCheck } from "./runtimeLabel";

// Asks the shell once at start whether the desktop connection works.
export function useRuntimeCheck(): RuntimeCheck {
  const [check, setCheck] = useState<RuntimeCheck>(() =>
    isDesktopApp() ? { state: "checking" } : { state: "browser" },
  );
  useEffect(() => {
    if (check.state !== "checking") return;
    let current = true;
    loadRuntimeInfo().then(
      (info) => current && setCheck({ state: "desktop", info }),
      () => current && setCheck({ state: "failed" }),
    );
    return () => {
      current = false;
    };
  }, [check.state]);
  return check;
}

import { useEffect, useState } from "react";
import type { RuntimeInfo } from "./runtimeInfo";
import type { RuntimeCheck } from "./runtimeLabel";

// Follows the one runtime_info call made at start (null outside the desktop shell).
export function useRuntimeCheck(pending: Promise<RuntimeInfo> | null): RuntimeCheck {
  const [check, setCheck] = useState<RuntimeCheck>(() =>
    pending ? { state: "checking" } : { state: "browser" },
  );
  useEffect(() => {
    if (!pending) return;
    let current = true;
    pending.then(
      (info) => current && setCheck({ state: "desktop", info }),
      () => current && setCheck({ state: "failed" }),
    );
    return () => {
      current = false;
    };
  }, [pending]);
  return check;
}

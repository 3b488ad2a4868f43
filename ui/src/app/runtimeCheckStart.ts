// Imported first by the entry module: the desktop check leaves before React is evaluated, so its
// answer travels while the interface library loads and renders.
import { startRuntimeCheck } from "./runtimeInfo";

export const runtimeCheck = startRuntimeCheck();

// The entry module stays small: the desktop check leaves as soon as the page runs, and the
// interface library and the first screen load beside its trip.
import { runtimeCheck } from "./app/runtimeCheckStart";
import "./styles.css";

const root = document.getElementById("root");
if (root) void import("./app/mount").then(({ mount }) => mount(root, runtimeCheck));

// Runs a command under the shared lock of the fixed test ports (/tmp/lyrafold-ports.lock):
//   node ports-lock.mjs <command> [args…]
// When an ancestor process already holds the lock (`flock /tmp/lyrafold-ports.lock make test`),
// the command runs directly: taking it again from a child would wait for ever.
import { spawnSync } from "node:child_process";
import { closeSync, openSync, readFileSync, statSync } from "node:fs";

const lockFile = "/tmp/lyrafold-ports.lock";

function ancestors() {
  const pids = new Set();
  for (let pid = process.pid; pid > 1;) {
    pids.add(pid);
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    pid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
  }
  return pids;
}

// /proc/locks lines: "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF" (pid, major:minor:inode).
function heldByAncestor() {
  closeSync(openSync(lockFile, "a"));
  const inode = statSync(lockFile).ino;
  const mine = ancestors();
  return readFileSync("/proc/locks", "utf8")
    .split("\n")
    .map((line) => line.trim().split(/\s+/))
    .some(
      (fields) =>
        fields[1] === "FLOCK" &&
        Number(fields[5]?.split(":")[2]) === inode &&
        mine.has(Number(fields[4])),
    );
}

const [command, ...args] = process.argv.slice(2);
const wrapped = heldByAncestor()
  ? [command, args]
  : ["flock", [lockFile, command, ...args]];
const result = spawnSync(wrapped[0], wrapped[1], { stdio: "inherit" });
process.exit(result.status ?? 1);

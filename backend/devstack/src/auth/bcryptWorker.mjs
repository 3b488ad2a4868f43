// Worker thread for bcrypt, so hashing does not hold up the gateway's event loop.
import { parentPort } from "node:worker_threads";
import bcrypt from "bcryptjs";

parentPort.on("message", (msg) => {
  const done = (result, error) => parentPort.postMessage({ id: msg.id, result, error });
  try {
    if (msg.op === "hash") done(bcrypt.hashSync(msg.password, msg.cost));
    else done(bcrypt.compareSync(msg.password, msg.hash));
  } catch (err) {
    done(undefined, err instanceof Error ? err.message : String(err));
  }
});

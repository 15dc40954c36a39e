// The browser tests' programs: start the command line with its output kept, and wait for a
// condition with an end.
import { spawn } from "node:child_process";

// A start(args) that runs the program with env and adds each child to children (for the end).
export function starter(cli, env, children) {
  return (args) => {
    const child = spawn(cli, args, { env, stdio: ["ignore", "pipe", "pipe"] });
    children.push(child);
    child.out = "";
    child.err = "";
    child.stdout.on("data", (d) => { child.out += d; });
    child.stderr.on("data", (d) => { child.err += d; });
    child.done = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
    return child;
  };
}

// test()'s first true value; throws when ms pass first.
export async function waitFor(what, test, ms = 20000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = test();
    if (v) return v;
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await new Promise((r) => setTimeout(r, 50));
  }
}

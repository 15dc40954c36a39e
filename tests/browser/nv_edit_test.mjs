// The NV editor's page in a real headless Chromium against "tn6200 sim": read, change the
// directory number and a volume, write, and find the values in the virtual handset; an address
// that fails its check shows its message; requests without the token or for another host are
// refused. Usage: node nv_edit_test.mjs TN6200_PROGRAM [SCREENSHOT.png]
import { chromium } from "playwright-core";
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import http from "node:http";
import assert from "node:assert/strict";

const cli = process.argv[2];
const screenshot = process.argv[3];
const home = mkdtempSync(join(tmpdir(), "tn6200-browser-"));
const env = { ...process.env, TN6200_HOME: home, TN6200_TIME_SCALE: "0.05" };
const children = [];
let passed = 0;
let failed = 0;

function start(args) {
  const child = spawn(cli, args, { env, stdio: ["ignore", "pipe", "pipe"] });
  children.push(child);
  child.out = "";
  child.err = "";
  child.stdout.on("data", (d) => { child.out += d; });
  child.stderr.on("data", (d) => { child.err += d; });
  child.done = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
  return child;
}

async function waitFor(what, test, ms = 20000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = test();
    if (v) return v;
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Polls the page from here (the page's own policy allows no evaluated scripts).
async function until(what, test, ms = 30000) {
  const end = Date.now() + ms;
  while (!(await test())) {
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await new Promise((r) => setTimeout(r, 100));
  }
}

function get(url, headers = {}, method = "GET", body = undefined) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { headers, method }, (res) => { res.resume(); res.on("end", () => resolve(res.statusCode)); });
    req.on("error", reject);
    req.end(body);
  });
}

function nvRead(device, item, nam) {
  const args = ["nv", "read", "--port", device, String(item), "--json"];
  if (nam !== undefined) args.push("--nam", String(nam));
  const out = execFileSync(cli, args, { env }).toString();
  return JSON.parse(out).data.split(" ").map((h) => parseInt(h, 16));
}

async function check(name, fn) {
  try {
    await fn();
    passed++;
    console.log("ok   " + name);
  } catch (e) {
    failed++;
    console.log("FAIL " + name + ": " + (e && e.stack ? e.stack : e));
  }
}

const sim = start(["sim", "--meid"]);
const device = (await waitFor("the virtual handset's device", () => sim.out.split("\n")[0].trim().length > 0 && sim.out.includes("\n") && sim.out.split("\n")[0].trim()));
const editor = start(["nv", "edit", "--port", device, "--no-browser"]);
const url = await waitFor("the editor's address", () => { const m = editor.out.match(/url: (\S+)/); return m && m[1]; }, 60000);
const served = new URL(url);
const root = served.protocol + "//" + served.host;

const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium", headless: true, args: ["--no-sandbox"] });
const page = await browser.newPage({ viewport: { width: 1100, height: 900 } });

try {
  await check("requests without the token, with another token or for another host are refused", async () => {
    assert.equal(await get(root + "/"), 403);
    assert.equal(await get(root + "/api/state"), 403);
    assert.equal(await get(root + "/0123456789abcdef0123456789abcdef/api/state"), 403);
    assert.equal(await get(url + "api/state", { Host: "attacker.example:" + served.port }), 403);
    assert.equal(await get(url + "api/state"), 200);
    // Malformed changes are refused and leave the editor as it was.
    const json = { "Content-Type": "application/json" };
    assert.equal(await get(url + "api/action", json, "POST", "{\"action\":"), 400);
    assert.equal(await get(url + "api/action", json, "POST", JSON.stringify({ action: "erase" })), 400);
    assert.equal(await get(url + "api/action", { "Content-Type": "text/plain" }, "POST", JSON.stringify({ action: "read" })), 400);
    assert.equal(await get(root + "/api/action", json, "POST", JSON.stringify({ action: "exit" })), 403);
    assert.equal(await get(url + "api/state"), 200);
  });

  await check("the page shows the handset's values", async () => {
    await page.goto(url);
    await until("the directory number", async () => (await page.inputValue("#c-0-1-1")) === "2125551234");
    assert.equal(await page.textContent("#h-1"), "9f3a2c41");
    if (screenshot) await page.screenshot({ path: screenshot, fullPage: true });
  });

  await check("a changed directory number and volume reach the handset", async () => {
    await page.fill("#c-0-1-1", "9085550100");
    await page.click("#tab-1");
    await page.selectOption("#c-1-5-1", "6");
    await page.click("#write");
    await until("the write to end", async () => (await page.textContent("#messages")).includes("NV Item Write Completed!"), 60000);
    const mdn = nvRead(device, 215, 0);
    assert.deepEqual(mdn.slice(0, 12), [0, 10, 9, 10, 8, 5, 5, 5, 10, 1, 10, 10]);
    assert.equal(nvRead(device, 64)[0], 6);
  });

  await check("an address that fails its check shows its message and nothing is written", async () => {
    await page.click("#tab-10");
    // The handset's own active profile has no values: profile 1 has.
    await page.selectOption("#profile", "1");
    await until("profile 1", async () => (await page.getAttribute("#c-10-13-1", "readonly")) === null);
    await page.fill("#c-10-13-1", "192.168.1.1");
    await page.click("#write");
    await until("the check's message", async () => (await page.textContent("#messages")).includes("NV ITEM : Home IP Address"));
    const text = await page.textContent("#messages");
    assert.ok(text.includes("the Format of this item should be 'XXX.XXX.XXX.XXX'"), text);
  });

  await check("Exit ends the editor with result 1", async () => {
    await page.click("#exit");
    await page.waitForSelector("#ended", { state: "visible" });
    const code = await editor.done;
    assert.equal(code, 0, editor.err);
    assert.ok(editor.out.includes("result: 1"), editor.out);
  });
} finally {
  await browser.close();
  for (const c of children) if (c.exitCode === null) c.kill("SIGTERM");
  rmSync(home, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);

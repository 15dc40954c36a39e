// The NV editor's page in a real headless Chromium against "tn6200 sim": the title, the header
// band and its secrets; a change marked until it is written or reverted; a NAM change, Read or
// Exit that would drop changes asks first; a check's message beside its field and in the summary;
// the layout at 800 px (no element past the panel's edge, measured with the page's own
// geometry); the progress of a Read; a write the handset refuses keeps its mark and names the
// row; an editor served on 127.0.0.2 takes requests for that address; requests without the token
// or for another host are refused.
// Usage: node nv_edit_test.mjs TN6200_PROGRAM [SCREENSHOT_FOLDER]
import { chromium } from "playwright-core";
import { execFileSync } from "node:child_process";
import { starter, waitFor } from "./processes.mjs";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import http from "node:http";
import assert from "node:assert/strict";

const cli = process.argv[2];
const shots = process.argv[3];
const home = mkdtempSync(join(tmpdir(), "tn6200-browser-"));
const env = { ...process.env, TN6200_HOME: home, TN6200_TIME_SCALE: "0.05" };
const children = [];
let passed = 0;
let failed = 0;

const start = starter(cli, env, children);

// Polls the page from here: the page runs no script but its own.
async function until(what, test, ms = 30000) {
  const end = Date.now() + ms;
  while (!(await test())) {
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await new Promise((r) => setTimeout(r, 100));
  }
}

function request(url, headers = {}, method = "GET", body = undefined) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { headers, method }, (res) => {
      let text = "";
      res.on("data", (d) => { text += d; });
      res.on("end", () => resolve({ status: res.statusCode, text }));
    });
    req.on("error", reject);
    req.end(body);
  });
}
const get = async (...args) => (await request(...args)).status;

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

// A virtual handset and an editor on it; the editor's address.
async function startEditor(simArgs, editArgs) {
  const sim = start(["sim", ...simArgs]);
  const device = await waitFor("the virtual handset's device", () => sim.out.includes("\n") && sim.out.split("\n")[0].trim());
  const editor = start(["nv", "edit", "--port", device, "--no-browser", ...editArgs]);
  const url = await waitFor("the editor's address", () => { const m = editor.out.match(/url: (\S+)/); return m && m[1]; }, 60000);
  return { sim, device, editor, url };
}

const pending = async (page, id) => (await page.getAttribute("#w-" + id, "class")).split(" ").includes("pending");
const dialogOpen = async (page) => (await page.getAttribute("#confirm", "open")) !== null;

// Every element of the panel that ends past its right edge, and whether the document scrolls sideways.
async function overflow(page) {
  return page.evaluate(() => {
    const panel = document.getElementById("sheet").getBoundingClientRect();
    const out = [];
    for (const e of document.querySelectorAll("#sheet *")) {
      const r = e.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) continue;
      if (r.right > panel.right + 0.5 || r.left < panel.left - 0.5) out.push((e.id || e.tagName) + " " + Math.round(r.left) + ".." + Math.round(r.right));
    }
    return { past: out, panelRight: panel.right, sideways: document.documentElement.scrollWidth > window.innerWidth };
  });
}

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
});
const page = await browser.newPage({ viewport: { width: 1100, height: 900 } });
page.on("pageerror", (e) => console.log("page error: " + e));

try {
  const a = await startEditor(["--meid"], []);
  const served = new URL(a.url);
  const root = served.protocol + "//" + served.host;

  await check("requests without the token, with another token or for another host are refused", async () => {
    assert.equal(await get(root + "/"), 403);
    assert.equal(await get(root + "/api/state"), 403);
    assert.equal(await get(root + "/0123456789abcdef0123456789abcdef/api/state"), 403);
    assert.equal(await get(a.url + "api/state", { Host: "attacker.example:" + served.port }), 403);
    assert.equal(await get(a.url + "api/state", { Host: "127.0.0.2:" + served.port }), 403);
    assert.equal(await get(a.url + "api/state"), 200);
    // Malformed changes are refused and leave the editor as it was.
    const json = { "Content-Type": "application/json" };
    assert.equal(await get(a.url + "api/action", json, "POST", "{\"action\":"), 400);
    assert.equal(await get(a.url + "api/action", json, "POST", JSON.stringify({ action: "erase" })), 400);
    assert.equal(await get(a.url + "api/action", { "Content-Type": "text/plain" }, "POST", JSON.stringify({ action: "read" })), 400);
    assert.equal(await get(root + "/api/action", json, "POST", JSON.stringify({ action: "exit" })), 403);
    assert.equal(await get(a.url + "api/state"), 200);
  });

  await check("the title names the port, the ESN and the version; secrets are masked until shown; absent values say Not Set", async () => {
    await page.goto(a.url);
    await until("the directory number", async () => (await page.inputValue("#c-0-1-1")) === "2125551234");
    const title = await page.title();
    assert.match(title, /^NV Edit – COM\d+( \(.+\))? – ESN 9f3a2c41 – \S+/, title);
    assert.equal(await page.textContent("#t-esn"), "ESN 9f3a2c41");
    // Header fields: 3 date, 6 SPC, 7 lock code, 8 A-key.
    assert.equal(await page.textContent("#h-3"), "Not Set");
    assert.equal(await page.textContent("#h-7"), "Not Set");
    assert.match(await page.textContent("#h-6"), /^•+$/);
    if (shots) await page.screenshot({ path: join(shots, "nv-editor.png"), fullPage: true });
    await page.click("#s-h-6");
    assert.match(await page.textContent("#h-6"), /^\d{6}$/);
    assert.equal(await page.getAttribute("#h-8", "type"), "password");
    await page.click("#s-h-8");
    assert.equal(await page.getAttribute("#h-8", "type"), "text");
    assert.match(await page.inputValue("#h-8"), /^0x[0-9A-F]+$/);
    // The lists of SID/NID pairs are labelled pairs.
    assert.equal(await page.textContent("label[for='c-0-3-3']"), "SID");
    assert.equal(await page.textContent("label[for='c-0-3-4']"), "NID");
  });

  await check("a change is marked until it is reverted", async () => {
    assert.equal(await pending(page, "0-1-1"), false);
    await page.fill("#c-0-1-1", "9085550100");
    assert.equal(await pending(page, "0-1-1"), true);
    assert.match(await page.textContent("#pendingcount"), /^1 change not written/);
    await page.click("#v-0-1-1");
    assert.equal(await page.inputValue("#c-0-1-1"), "2125551234");
    assert.equal(await pending(page, "0-1-1"), false);
  });

  await check("a NAM change with changes not taken asks first", async () => {
    await page.fill("#c-0-0-1", "Work NAM");
    await page.selectOption("#nam", { value: "1" });
    await until("the question", () => dialogOpen(page));
    assert.match(await page.textContent("#confirm-list"), /NAM NAME/);
    await page.click("#confirm-no");
    assert.equal(await page.inputValue("#nam"), "0");
    assert.equal(await page.inputValue("#c-0-0-1"), "Work NAM");
    assert.equal(await pending(page, "0-0-1"), true);
    await page.selectOption("#nam", { value: "1" });
    await until("the question", () => dialogOpen(page));
    await page.click("#confirm-yes");
    await until("NAM 2", async () => (await page.inputValue("#nam")) === "1" && !(await page.isDisabled("#write")));
    assert.notEqual(await page.inputValue("#c-0-0-1"), "Work NAM");
    await page.selectOption("#nam", { value: "0" }); // nothing to lose: no question
    await until("NAM 1", async () => (await page.inputValue("#nam")) === "0" && !(await page.isDisabled("#write")));
    assert.equal(await dialogOpen(page), false);
  });

  await check("Read shows its progress", async () => {
    let seen = [];
    let reading = true;
    const watch = (async () => {
      while (reading) {
        const r = await request(a.url + "api/state");
        const s = JSON.parse(r.text);
        if (s.busy) seen.push([s.progress, s.percent]);
        await new Promise((res) => setTimeout(res, 40));
      }
    })();
    await page.click("#read");
    await until("the bar", async () => page.isVisible("#bar"), 10000);
    await until("the read to end", async () => !(await page.isDisabled("#read")), 60000);
    reading = false;
    await watch;
    assert.ok(seen.some(([status, percent]) => status === "NV Reading..." && percent > 0 && percent < 100), JSON.stringify(seen.slice(0, 20)));
    assert.equal(await page.isVisible("#bar"), false);
  });

  await check("a changed directory number and volume reach the handset and lose their marks", async () => {
    await page.fill("#c-0-1-1", "9085550100");
    await page.click("#tab-1");
    await page.selectOption("#c-1-7-1", "6"); // Keypad Volume
    assert.equal(await pending(page, "1-7-1"), true);
    await page.click("#write");
    await until("the write to end", async () => (await page.textContent("#messages")).includes("NV Item Write Completed!"), 60000);
    assert.equal(await pending(page, "1-7-1"), false);
    assert.equal(await page.textContent("#pendingcount"), "");
    const mdn = nvRead(a.device, 215, 0);
    assert.deepEqual(mdn.slice(0, 12), [0, 10, 9, 10, 8, 5, 5, 5, 10, 1, 10, 10]);
    assert.equal(nvRead(a.device, 65)[0], 6);
  });

  await check("a check's message stands beside its field and in the summary", async () => {
    await page.click("#tab-10");
    // The handset's own active profile has no values: profile 1 has.
    await page.selectOption("#profile", "1");
    await until("profile 1", async () => (await page.getAttribute("#c-10-13-1", "readonly")) === null);
    await page.fill("#c-10-13-1", "192.168.1.1");
    await page.click("#write");
    await until("the check's message", async () => (await page.locator("#m-10-13-1").count()) > 0);
    const text = await page.textContent("#m-10-13-1");
    assert.ok(text.includes("NV ITEM : Home IP Address") && text.includes("'XXX.XXX.XXX.XXX'"), text);
    // Beside the field: in the same cell, right under or after its input.
    const field = await page.locator("#c-10-13-1").boundingBox();
    const message = await page.locator("#m-10-13-1").boundingBox();
    assert.ok(message.y >= field.y && message.y - (field.y + field.height) < 30, JSON.stringify([field, message]));
    assert.match(await page.textContent("#summary"), /Mobile IP Profile 1 › Home IP Address: NV ITEM : Home IP Address/);
    assert.equal(await pending(page, "10-13-1"), true);
  });

  await check("every page fits at 800 px: no element past the panel's edge", async () => {
    await page.setViewportSize({ width: 800, height: 900 });
    const tabs = await page.$$eval("#tabs button", (bs) => bs.map((b) => b.id));
    assert.ok(tabs.length >= 9, tabs.join());
    for (const tab of tabs) {
      await page.click("#" + tab);
      const o = await overflow(page);
      assert.deepEqual(o.past, [], tab + " past " + o.panelRight);
      assert.equal(o.sideways, false, tab + " scrolls sideways");
    }
    await page.click("#tab-10");
    if (shots) await page.screenshot({ path: join(shots, "nv-editor-800.png"), fullPage: true });
    await page.click("#tab-0");
    if (shots) await page.screenshot({ path: join(shots, "nv-editor-800-nam.png"), fullPage: true });
    await page.setViewportSize({ width: 1100, height: 900 });
  });

  await check("Exit with a change not written asks first, then ends the editor with result 1", async () => {
    await page.click("#exit");
    await until("the question", () => dialogOpen(page));
    assert.match(await page.textContent("#confirm-list"), /Home IP Address/);
    await page.click("#confirm-yes");
    await page.waitForSelector("#ended", { state: "visible" });
    const code = await a.editor.done;
    assert.equal(code, 0, a.editor.err);
    assert.ok(a.editor.out.includes("result: 1"), a.editor.out);
  });
  a.sim.kill("SIGTERM");

  // A handset that refuses writes of the ringer level, and an editor served on 127.0.0.2.
  const b = await startEditor(["--nv-read-only", "64"], ["--listen", "127.0.0.2:0"]);

  await check("an editor served on 127.0.0.2 takes requests for that address", async () => {
    const u = new URL(b.url);
    assert.equal(u.hostname, "127.0.0.2");
    assert.equal(await get(b.url + "api/state"), 200);
    assert.equal(await get(b.url + "api/state", { Host: "127.0.0.1:" + u.port }), 403);
    assert.equal(await get(b.url + "api/state", { Host: "localhost:" + u.port }), 403);
  });

  await check("a write the handset refuses keeps the mark and names the row", async () => {
    await page.goto(b.url);
    await until("the values", async () => (await page.inputValue("#c-0-1-1")) === "2125551234");
    await page.click("#tab-1");
    await page.selectOption("#c-1-5-1", "6"); // Master Volume
    await page.click("#write");
    await until("the error", async () => (await page.textContent("#error")).includes("704050"), 60000);
    assert.equal(await pending(page, "1-5-1"), true);
    assert.equal(await page.inputValue("#c-1-5-1"), "6");
    assert.match(await page.textContent("#m-1-5-0"), /did not take this value: Parameter is Read-Only/);
    assert.match(await page.textContent("#summary"), /Call Timers\/Sound\/Display › Master Volume: /);
    // The error's own text keeps the item's NV name, once.
    const error = await page.textContent("#error");
    assert.equal(error.split("NV_RINGER_LVL_I : Parameter is Read-Only").length - 1, 1, error);
    if (shots) await page.screenshot({ path: join(shots, "nv-editor-refused.png"), fullPage: true });
    // Revert puts the handset's value back and the mark goes.
    await page.click("#v-1-5-1");
    await until("the revert", async () => !(await pending(page, "1-5-1")));
    assert.equal(await page.inputValue("#c-1-5-1"), "3");
  });

  await check("Exit without changes ends at once", async () => {
    await page.click("#exit");
    await page.waitForSelector("#ended", { state: "visible" });
    assert.equal(await dialogOpen(page), false);
    assert.equal(await b.editor.done, 0, b.editor.err);
  });
} finally {
  await browser.close();
  for (const c of children) if (c.exitCode === null) c.kill("SIGTERM");
  rmSync(home, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);

// The station's page in a real headless Chromium: a station runs a PRL write on three virtual
// handsets; the page shows a tile per port, each with its ESN and its finished result in
// colour, and the jobs' records below; requests without the token or for another host are
// refused.
// Usage: node station_page_test.mjs TN6200_PROGRAM [SCREENSHOT_FOLDER]
import { chromium } from "playwright-core";
import { starter, waitFor as waitForUntil } from "./processes.mjs";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import http from "node:http";
import assert from "node:assert/strict";

const cli = process.argv[2];
const shots = process.argv[3];
const home = mkdtempSync(join(tmpdir(), "tn6200-station-page-"));
const env = { ...process.env, TN6200_HOME: home, XDG_DATA_HOME: join(home, "data"), TN6200_TECHNICIAN: "Ana" };
const children = [];
let passed = 0;
let failed = 0;

const start = starter(cli, env, children);
const waitFor = (what, test, ms = 30000) => waitForUntil(what, test, ms);

function get(url, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { headers }, (res) => { res.resume(); res.on("end", () => resolve(res.statusCode)); });
    req.on("error", reject);
    req.end();
  });
}

// Polls the page from here: the page's policy lets no script in but its own.
async function until(what, test, ms = 60000) {
  const end = Date.now() + ms;
  while (!(await test())) {
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await new Promise((r) => setTimeout(r, 100));
  }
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

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
});
const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
page.on("pageerror", (e) => console.log("page error: " + e));

try {
  writeFileSync(join(home, "carrier.prl"), Buffer.alloc(1500, 0x33));
  const links = [0, 1, 2].map((i) => join(home, "h" + i));
  start(["sim", "--count", "3", "--link-prefix", join(home, "h"), "--time-scale", "0.05"]);
  await waitFor("the three handsets", () => links.every((l) => existsSync(l)));
  const station = start(["--time-scale", "0.05", "station", "--web", "--ports", links.join(","), "prl", "write",
                         join(home, "carrier.prl")]);
  const url = await waitFor("the page's address", () => { const m = station.err.match(/page: (\S+)/); return m && m[1]; });

  await check("the page shows a tile per port and each finished result with the handset's ESN", async () => {
    await page.goto(url);
    await until("three tiles", async () => (await page.locator(".tile").count()) === 3);
    await until("three finished results", async () => (await page.locator(".tile .result.ok").count()) === 3);
    const tiles = await page.$$eval(".tile", (ts) => ts.map((t) => ({
      port: t.dataset.port, ok: t.classList.contains("ok"), result: t.querySelector(".result").textContent,
      esn: t.querySelector(".esn").textContent, colour: getComputedStyle(t.querySelector(".result")).color })));
    assert.deepEqual(tiles.map((t) => t.port), links);
    // Each virtual handset of the station has its own ESN.
    assert.deepEqual(tiles.map((t) => t.esn).sort(), ["ESN 9f3a2c41", "ESN 9f3a2c42", "ESN 9f3a2c43"]);
    for (const t of tiles) {
      assert.equal(t.result, "result: 1");
      assert.equal(t.ok, true);
      assert.equal(t.colour, "rgb(31, 122, 53)");
    }
    if (shots) await page.screenshot({ path: join(shots, "station-page.png"), fullPage: true });
  });

  await check("the last records list the three jobs", async () => {
    // A record shows once its job has started; it is complete (ESN, result) once the job ended.
    await until("three complete records", async () => {
      const done = await page.$$eval("#records tr", (rs) => rs.filter((r) => r.children[5]?.textContent).length);
      return done === 3;
    });
    const rows = await page.$$eval("#records tr", (rs) => rs.map((r) => [...r.children].map((c) => c.textContent)));
    assert.deepEqual(rows.map((r) => r[5]).sort(), ["9f3a2c41", "9f3a2c42", "9f3a2c43"]);
    for (const r of rows) {
      assert.equal(r[3], "Ana");
      assert.equal(r[4], "prl write");
      assert.equal(r[6], "1");
    }
  });

  await check("requests without the token or for another host are refused", async () => {
    const served = new URL(url);
    const root = served.protocol + "//" + served.host;
    assert.equal(await get(root + "/"), 403);
    assert.equal(await get(root + "/0123456789abcdef0123456789abcdef/api/state"), 403);
    assert.equal(await get(url + "api/state", { Host: "attacker.example:" + served.port }), 403);
    assert.equal(await get(url + "api/state"), 200);
  });

  await check("the station ends at Ctrl-C with its jobs' status", async () => {
    station.kill("SIGINT");
    assert.equal(await station.done, 0, station.err);
  });
} finally {
  await browser.close();
  for (const c of children) if (c.exitCode === null) c.kill("SIGTERM");
  rmSync(home, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);

// The companion's service worker: announces itself to Tollbeck, takes approval tabs over, and reads the
// approved conversations.
importScripts("bridge.js");

const READ_EVERY_MS = 3000;

async function bindings() {
  const stored = await chrome.storage.local.get("bindings");
  return stored.bindings || [];
}

async function setBindings(list) {
  await chrome.storage.local.set({ bindings: list });
}

async function announce() {
  try {
    await bridge("POST", "/presence", {});
  } catch (e) {
    // Tollbeck is not running; the next round tries again.
  }
}

// The approval address Tollbeck opens carries its ticket after "#"; the tab is turned into the approval page.
async function takeOverApproval(tabId, address) {
  const port = await bridgePort();
  let url;
  try {
    url = new URL(address);
  } catch (e) {
    return;
  }
  const ours = (url.hostname === "localhost" || url.hostname === "127.0.0.1") && url.port === String(port);
  if (!ours || url.pathname !== "/connect" || url.search !== "") return;
  const ticket = safeSegment(url.hash.slice(1));
  if (!ticket) return;
  await chrome.tabs.update(tabId, { url: chrome.runtime.getURL("approve.html") + "#" + ticket });
}

// Occurrences of the word in the page's text, counted in the page as Tollbeck counts it on this
// computer: whole words (no letter, mark, digit or underscore of any script right before or after),
// letter case aside, on the text in composed form.
function countInPage(word) {
  const text = (document.body ? document.body.innerText : "").normalize("NFC");
  const escaped = word.replace(/[\\^$.*+?()[\]{}|\/]/g, "\\$&");
  const edge = "[\\p{L}\\p{M}\\p{N}_]";
  const pattern = new RegExp("(?<!" + edge + ")" + escaped + "(?!" + edge + ")", "giu");
  return (text.match(pattern) || []).length;
}

async function readOne(binding) {
  const token = safeSegment(binding.token);
  if (!token) return false;
  const grant = await bridge("GET", `/bindings/${token}`);
  if (grant.status === 403) return false;
  if (grant.status !== 200) return true;
  const tabs = (await chrome.tabs.query({})).filter((tab) => tab.url === binding.url);
  if (tabs.length === 0) return true;
  let count = 0;
  for (const tab of tabs) {
    try {
      const [result] = await chrome.scripting.executeScript({ target: { tabId: tab.id }, func: countInPage, args: [binding.word] });
      count = Math.max(count, Number(result.result) || 0);
    } catch (e) {
      return true;
    }
  }
  const sent = await bridge("POST", `/readings/${token}`, { url: binding.url, counts: [[binding.word, count]], baseline: !binding.based });
  if (sent.status === 403) return false;
  if (sent.status === 200) binding.based = true;
  return true;
}

let reading = false;
async function readAll() {
  if (reading) return;
  reading = true;
  try {
    await announce();
    const kept = [];
    for (const binding of await bindings()) {
      try {
        if (await readOne(binding)) kept.push(binding);
      } catch (e) {
        kept.push(binding);
      }
    }
    await setBindings(kept);
  } finally {
    reading = false;
  }
}

chrome.tabs.onUpdated.addListener((tabId, change, tab) => {
  if (change.url || change.status === "loading") takeOverApproval(tabId, change.url || tab.url || "");
});

chrome.runtime.onMessage.addListener((message) => {
  if (message && message.kind === "approved") readAll();
});

chrome.alarms.create("round", { periodInMinutes: 0.5 });
chrome.alarms.onAlarm.addListener(() => readAll());
chrome.runtime.onStartup.addListener(() => readAll());
chrome.runtime.onInstalled.addListener(() => readAll());
setInterval(readAll, READ_EVERY_MS);
readAll();

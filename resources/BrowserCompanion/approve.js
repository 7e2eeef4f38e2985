// The approval page: what Tollbeck asks to watch, and the user's answer.
const ticket = safeSegment(location.hash.slice(1));
const state = document.getElementById("state");
const ask = document.getElementById("ask");
let watched = null;

function finish(text) {
  state.textContent = text;
  ask.hidden = true;
}

async function load() {
  if (!ticket) return finish("This approval link is not valid. Return to Tollbeck.");
  const reply = await bridge("GET", `/request/${ticket}`);
  if (reply.status !== 200) return finish(reply.data.error || "Tollbeck did not answer. Return to Tollbeck.");
  watched = reply.data;
  document.getElementById("word").textContent = `\u201C${watched.word}\u201D`;
  document.getElementById("place").textContent = watched.url;
  state.textContent = "Tollbeck asks to watch a conversation.";
  ask.hidden = false;
}

document.getElementById("approve").addEventListener("click", async () => {
  const background = document.getElementById("background").checked;
  const reply = await bridge("POST", `/authorize/${ticket}`, { background });
  if (reply.status !== 200 || !safeSegment(reply.data.token)) return finish(reply.data.error || "The approval failed.");
  const stored = await chrome.storage.local.get("bindings");
  const list = (stored.bindings || []).filter((b) => b.url !== watched.url || b.word !== watched.word);
  list.push({ token: reply.data.token, url: watched.url, word: watched.word, based: false });
  await chrome.storage.local.set({ bindings: list });
  chrome.runtime.sendMessage({ kind: "approved" });
  finish("Approved. Keep the conversation open; Tollbeck tells you when the word appears.");
});

document.getElementById("cancel").addEventListener("click", async () => {
  await bridge("POST", `/cancel/${ticket}`, {});
  finish("Cancelled. Nothing is watched.");
});

load().catch(() => finish("Tollbeck did not answer. Return to Tollbeck."));

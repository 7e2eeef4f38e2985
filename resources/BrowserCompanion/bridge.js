// Talking to Tollbeck's bridge on this computer, as an ordinary cross-origin caller (the extension holds no
// permission for the loopback), so that every request carries the extension's Origin. The port comes from the
// identity Tollbeck installed beside this extension.
let portPromise = null;

function bridgePort() {
  if (!portPromise) {
    portPromise = fetch(chrome.runtime.getURL("identity.json"))
      .then((reply) => reply.json())
      .then((identity) => identity.port);
  }
  return portPromise;
}

async function bridge(method, path, body) {
  const port = await bridgePort();
  const options = { method, cache: "no-store", credentials: "omit" };
  if (body !== undefined) {
    options.headers = { "Content-Type": "application/json" };
    options.body = JSON.stringify(body);
  }
  const reply = await fetch(`http://127.0.0.1:${port}${path}`, options);
  let data = {};
  try {
    data = await reply.json();
  } catch (e) {
    data = {};
  }
  return { status: reply.status, data };
}

// Tickets and tokens stand in paths as they were given: only their own letters.
function safeSegment(text) {
  return typeof text === "string" && /^[A-Za-z0-9-]{1,128}$/.test(text) ? text : null;
}

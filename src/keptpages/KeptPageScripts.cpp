#include "keptpages/KeptPageScripts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace KeptPageScripts {
namespace {

QString json(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString json(const QString &text)
{
    const QString inArray = json(QJsonArray{text});
    return inArray.mid(1, inArray.size() - 2);
}

QString json(const QStringList &texts)
{
    return json(QJsonArray::fromStringList(texts));
}

// Shared by the scripts: normalised text, element sets and visibility.
const char *const helpers = R"JS(
const plainShort = s => String(s || '').normalize('NFD').replace(/\p{M}+/gu, '').toLowerCase();
const plainLong = s => String(s || '').normalize('NFD').replace(/\p{M}+/gu, '').replace(/\s+/g, ' ').trim().toLowerCase();
const single = s => String(s || '').replace(/\s+/g, ' ').trim();
const buttonLike = 'button, a, [role="button"], input[type="submit"], input[type="button"]';
const pressable = buttonLike + ', [role="tab"], [role="menuitem"], [role="link"]';
const entryFields = 'input:not([type]), input[type="text"], input[type="email"], input[type="tel"], '
    + 'input[type="number"], input[type="password"], textarea';
const visible = e => e.offsetParent !== null;
const shown = e => e.getClientRects().length > 0;
const textOf = e => e.innerText || e.value || e.getAttribute('aria-label') || '';
const fullTextOf = e => textOf(e) || e.getAttribute('title') || '';
const typedSomewhere = () => [...document.querySelectorAll(entryFields)].some(f => visible(f) && f.value);
)JS";

// Words of presses that act rather than navigate, on text without accents in lower case. The same
// pattern serves JavaScript and QRegularExpression.
const char *const actingWords =
    "\\b(envi(ar|e|o)|send|submit|pag(ar|ue|o|amento)|pay(ment)?|checkout|compr(a|ar|e)|buy|purchase|"
    "transf(er|ir)\\w*|pix|exclu(ir|a|i)|apag(ar|ue)|delet\\w*|remov\\w*|erase|confirm\\w*|autoriz\\w*|"
    "authori[sz]e|aprov(ar|e)|approve|sair|logout|log out|sign ?out|desconect\\w*|deslog\\w*|"
    "encerrar sessao)\\b";

QString plain(const QString &text)
{
    QString folded;
    for (const QChar c : text.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_SpacingCombining
            && c.category() != QChar::Mark_Enclosing)
            folded.append(c);
    return folded.simplified().toLower();
}

QString evaluated(const QString &body)
{
    return QStringLiteral("(() => {") + QLatin1String(helpers) + body + QStringLiteral("})()");
}

} // namespace

QString clickRecorder()
{
    return evaluated(QStringLiteral(R"JS(
if (window !== window.top || window.__harkwellRecorder) return;
window.__harkwellRecorder = true;
document.addEventListener('click', event => {
  try {
    if (!(event.target instanceof Element)) return;
    const control = event.target.closest(buttonLike);
    if (!control || typedSomewhere()) return;
    const label = single(textOf(control));
    if (!label || label.length > 80) return;
    let path = location.pathname;
    if (path.length > 1 && path.endsWith('/')) path = path.slice(0, -1);
    const post = globalThis[%1];
    if (typeof post === 'function') post(JSON.stringify({place: location.host + path, label}));
  } catch (e) {}
}, true);
)JS").arg(json(QString::fromLatin1(stepBinding))));
}

QString shownPage()
{
    return evaluated(QStringLiteral(R"JS(
if (window.__harkwellShown) return;
window.__harkwellShown = true;
const style = document.createElement('style');
style.textContent = 'select, ::picker(select) { appearance: base-select; }';
const place = () => { if (!style.isConnected) (document.head || document.documentElement).appendChild(style); };
if (document.documentElement) place();
document.addEventListener('DOMContentLoaded', place, {once: true});
const post = globalThis[%1];
document.addEventListener('pointerdown', () => { if (typeof post === 'function') post(''); }, true);
)JS").arg(json(QString::fromLatin1(pressBinding))));
}

QString sessionRestore(const QString &origin, const QList<std::pair<QString, QString>> &entries)
{
    QJsonArray pairs;
    for (const auto &[name, value] : entries)
        pairs.append(QJsonArray{name, value});
    return evaluated(QStringLiteral(R"JS(
try {
  if (window !== window.top || location.origin !== %1) return;
  for (const [name, value] of %2)
    if (sessionStorage.getItem(name) === null) sessionStorage.setItem(name, value);
} catch (e) {}
)JS").arg(json(origin), json(pairs)));
}

QString pageText(const QStringList &words)
{
    return evaluated(QStringLiteral(R"JS(
const root = document.querySelector('main') || document.body || document.documentElement;
if (!root) return '';
const text = root.innerText || '';
const wanted = %1.map(plainShort).filter(w => w.length >= 2);
if (!wanted.length) return text;
const hits = new Set();
const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
for (let node = walker.nextNode(); node && hits.size < 500; node = walker.nextNode()) {
  const value = plainShort(node.nodeValue);
  if (node.parentElement && wanted.some(w => value.includes(w))) hits.add(node.parentElement);
}
const within = new Map();
for (const hit of hits)
  for (let e = hit; e; e = e.parentElement) {
    within.set(e, (within.get(e) || 0) + 1);
    if (e === root) break;
  }
const amongAlike = e => {
  const parent = e.parentElement;
  if (!parent) return false;
  const cls = e.getAttribute('class');
  let alike = 0;
  for (const c of parent.children) if (c.tagName === e.tagName && c.getAttribute('class') === cls) alike++;
  return alike >= 2;
};
const entries = new Set();
for (const hit of hits) {
  let entry = null;
  for (let e = hit; e && e !== root; e = e.parentElement) {
    if ((within.get(e) || 0) > 1 || (e.textContent || '').length > 600) break;
    if (amongAlike(e)) entry = e;
  }
  if (entry) entries.add(entry);
}
const outer = [...entries].filter(e => ![...entries].some(o => o !== e && o.contains(e)));
outer.sort((a, b) => (a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING) ? -1 : 1);
const split = t => String(t || '').split('\n').map(l => l.trim()).filter(l => l);
const lines = split(text);
let cursor = 0;
for (const entry of outer) {
  const block = split(entry.innerText);
  if (block.length < 2) continue;
  for (let i = cursor; i + block.length <= lines.length; i++) {
    if (block.every((line, j) => lines[i + j] === line)) {
      lines.splice(i, block.length, block.join(' · '));
      cursor = i + 1;
      break;
    }
  }
}
return lines.join('\n');
)JS").arg(json(words)));
}

QString signInState(const QString &word)
{
    return evaluated(QStringLiteral(R"JS(
const credential = [...document.querySelectorAll('input')].some(i =>
  (i.getAttribute('type') || '').toLowerCase() === 'password'
  || i.getAttribute('autocomplete') === 'one-time-code'
  || /otp|totp|mfa|2fa|verification/i.test(i.getAttribute('name') || '')
  || /otp|mfa|2fa|verification/i.test(i.id || ''));
return [credential, plainShort(document.body ? document.body.innerText : '').includes(plainShort(%1))];
)JS").arg(json(word)));
}

QString keepSignedIn()
{
    // Remember-me boxes only: a box that trusts this device or skips a code is never ticked.
    return evaluated(QStringLiteral(R"JS(
const keepsBox = /^lembr(ar|e)(-me)?$|lembr(ar|e|a)(-| )?(de )?(mim|me\b|meu|minha|este|esta|deste|desta|neste|nesta|dispositivo|computador|navegador|acesso|login|usuario|conta)|mant(er|enha)(-me)? (o |a )?(conectad|logad|acesso|sessao)|(continuar|permanecer|ficar) (conectad|logad)|nao (sair|deslogar|desconectar)|remember (me|my|this)|keep me (signed|logged) in|stay (signed|logged) in/u;
const keepsName = /remember|keep.?(me|signed|logged)|stay.?(signed|logged)|persist|lembrar|manter.?conectado/i;
const otherConsent = /termo|politica|privacidade|oferta|promoc|novidade|newsletter|marketing|comunicac|aceit|concord|terms|policy|privacy|offer|promot|subscribe|agree|accept|consent/u;
const trustsDevice = /confi(ar|e|avel)|confianca|trust|nao (perguntar|pedir|exigir|solicitar)|don.?t (ask|require)|(^|\W)(otp|codigo|code|2fa|mfa|token|verifica)/u;
const trustsName = /trust|otp|mfa|2fa|code|device/i;
const asksToStay = /(continuar|manter|permanecer|ficar) (conectad|logad)|stay (signed|logged) in|keep me (signed|logged) in|sessao (vai|esta (prestes|para)|ira|sera) (expirar|encerrar|terminar|acabar)|sessao (expira|expirara|encerra|encerrara|termina|terminara) (em|daqui)|session (is about to|will|is going to) (expire|end|time ?out)|session (expires|ends|will end) in|ainda esta (ai|por ai)|are you still (there|here)|still there\?|salvar (suas )?informacoes de login|save (your )?login info/u;
const stays = ['continuar conectado', 'continuar logado', 'manter conectado', 'manter logado', 'permanecer conectado',
  'permanecer logado', 'sim, continuar', 'sim, manter conectado', 'stay signed in', 'stay logged in', 'keep me signed in',
  'keep me logged in', 'estender sessao', 'renovar sessao', 'extend session', 'ainda estou aqui', 'estou aqui',
  "i'm still here", 'im still here', 'i am still here', 'salvar informacoes', 'save info', 'continuar', 'continue',
  'estender', 'renovar', 'extend', 'sim', 'yes', 'ok'];
const done = [];
const labelOf = box => {
  const parts = [];
  for (const l of box.labels || []) parts.push(l.innerText);
  parts.push(box.getAttribute('aria-label'));
  for (const id of (box.getAttribute('aria-labelledby') || '').split(/\s+/).filter(Boolean)) {
    const named = document.getElementById(id);
    if (named) parts.push(named.innerText);
  }
  if (box.tagName !== 'INPUT') parts.push(box.innerText);
  if (!parts.some(p => single(p))) {
    const around = box.closest('label') || box.parentElement;
    const text = around ? around.innerText || '' : '';
    if (text.length <= 160) parts.push(text);
  }
  return single(parts.filter(p => single(p)).join(' ')).slice(0, 160);
};
for (const box of document.querySelectorAll('input[type="checkbox"], [role="checkbox"]')) {
  if (box.dataset.pealmarkKept) continue;
  const ticked = box.tagName === 'INPUT' ? box.checked : box.getAttribute('aria-checked') === 'true';
  const label = labelOf(box);
  const words = plainLong(label);
  const nameAndId = (box.getAttribute('name') || '') + ' ' + (box.id || '');
  const named = keepsName.test(nameAndId);
  if (ticked || !(keepsBox.test(words) || (named && !words)) || otherConsent.test(words) || trustsDevice.test(words)
      || trustsName.test(nameAndId))
    continue;
  if (!shown(box) && ![...(box.labels || [])].some(shown)) continue;
  box.dataset.pealmarkKept = '1';
  box.click();
  done.push({kind: 'box', label: label || box.getAttribute('name') || 'lembrar'});
}
const notices = [...document.querySelectorAll('[role="dialog"], [role="alertdialog"], dialog[open], [aria-modal="true"], [class*="modal" i], [class*="dialog" i]')];
if (document.body && (document.body.innerText || '').length <= 600) notices.push(document.body);
for (const notice of notices) {
  if (!shown(notice) || !asksToStay.test(plainLong(notice.innerText))) continue;
  if ([...notice.querySelectorAll(entryFields)].some(shown)) continue;
  if (Date.now() - Number(notice.dataset.pealmarkKeptAt || 0) < 60000) continue;
  const controls = [...notice.querySelectorAll(buttonLike)].filter(shown);
  const wanted = stays.find(phrase => controls.some(c => plainLong(textOf(c)) === phrase));
  if (!wanted) continue;
  const now = String(Date.now());
  for (let e = notice; e; e = e.parentElement) e.dataset.pealmarkKeptAt = now;
  const control = controls.find(c => plainLong(textOf(c)) === wanted);
  control.click();
  done.push({kind: 'stay', label: single(textOf(control) || wanted).slice(0, 60)});
  break;
}
return done;
)JS"));
}

QString knownNotice(const QStringList &labels)
{
    return evaluated(QStringLiteral(R"JS(
if ([...document.querySelectorAll(entryFields)].some(visible)) return '';
const controls = [...document.querySelectorAll(buttonLike)];
for (const label of %1) {
  const control = controls.find(c => plainLong(textOf(c)) === plainLong(label));
  if (control) {
    control.click();
    return label;
  }
}
return '';
)JS").arg(json(labels)));
}

QString controls()
{
    return evaluated(QStringLiteral(R"JS(
const focused = document.activeElement;
const typing = !!focused && (focused.tagName === 'TEXTAREA' || (focused.tagName === 'INPUT'
  && !['button', 'submit', 'checkbox', 'radio', 'hidden', 'image', 'reset'].includes((focused.getAttribute('type') || '').toLowerCase())));
const labels = [];
for (const control of document.querySelectorAll(pressable)) {
  if (labels.length >= 150) break;
  if (!visible(control)) continue;
  const text = single(fullTextOf(control));
  if (text && text.length <= 80 && !labels.includes(text)) labels.push(text);
}
return JSON.stringify({typing, controls: labels});
)JS"));
}

QString press(const QString &label)
{
    return evaluated(QStringLiteral(R"JS(
const wanted = plainLong(%1);
const acting = new RegExp(%2);
const control = [...document.querySelectorAll(pressable)].find(c => visible(c) && plainLong(fullTextOf(c)) === wanted);
if (!control) return false;
const form = control.form || control.closest('form');
const submits = control.matches('input[type="submit"], input[type="image"]')
  || (control.tagName === 'BUTTON' && !!control.form && (control.getAttribute('type') || 'submit').toLowerCase() === 'submit');
const formSays = form ? plainLong([form.getAttribute('action'), form.id, form.getAttribute('name'),
  form.getAttribute('aria-label')].filter(Boolean).join(' ')) : '';
if (submits || acting.test(wanted) || (form && acting.test(formSays))) return 'refused';
control.click();
return true;
)JS").arg(json(label), json(QString::fromLatin1(actingWords))));
}

bool refusesPress(const QString &label)
{
    static const QRegularExpression acting(QString::fromLatin1(actingWords));
    return acting.match(plain(label)).hasMatch();
}

QString storageCapture()
{
    return evaluated(QStringLiteral(R"JS(
const entries = area => { try { return Object.entries(area); } catch (e) { return []; } };
return JSON.stringify({origin: location.origin, local: entries(localStorage), session: entries(sessionStorage)});
)JS"));
}

QString tabSnapshot()
{
    return QStringLiteral("JSON.stringify([location.origin, Object.entries(sessionStorage)])");
}

} // namespace KeptPageScripts

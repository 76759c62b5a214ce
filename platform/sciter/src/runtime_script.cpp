// The runtime injected into every page before its own scripts: Window.this,
// the bridge that carries values between the page and the program, the
// console, and the report of uncaught errors.
#include "engine.h"

namespace sciter_engine {

const char* runtimeScript() {
    // marshal starts the call's argument array at depth 0 and adds one for each array or object
    // below it. It throws only when a nested value sits at a depth above 32, so a value 33 levels
    // under the argument array is refused before anything is posted. An object holding functions
    // travels as a reference, with each function member sent as a placeholder {$ref: 0}.
    // bridge.inputTaken answers true at once when the count is already reached. Otherwise it waits
    // until the capture listeners count that many; after 2000 ms it reports a warning (severity 1)
    // and resolves false.
    return R"JS((function () {
  'use strict';
  if (window.__sciter) return;
  const handlers = window.webkit.messageHandlers;
  const refs = new Map();
  let nextRef = 1;
  function keep(v) { const id = nextRef++; refs.set(id, v); return id; }
  // Values to the program: plain data is copied; functions, and objects
  // that carry functions, stay in the page and travel as references. Arrays
  // and objects nest at most 32 levels deep (a value that holds itself
  // would never end): deeper, the value is refused with an error.
  const maxDepth = 32;
  function marshal(v, depth) {
    if (v === undefined) return null;
    if (typeof v === 'function') return { $ref: keep(v) };
    if (v instanceof Error) return { $error: String(v.message) };
    if (v === null || typeof v !== 'object') return v;
    if (depth > maxDepth)
      throw new Error('a value nested more than ' + maxDepth + ' levels deep cannot pass to the program');
    if (Array.isArray(v)) return v.map(x => marshal(x, depth + 1));
    const keys = Object.keys(v);
    if (keys.some(k => typeof v[k] === 'function')) {
      const members = {};
      for (const k of keys)
        members[k] = typeof v[k] === 'function' ? { $ref: 0 } : marshal(v[k], depth + 1);
      return { $ref: keep(v), $members: members };
    }
    const out = {};
    for (const k of keys) out[k] = marshal(v[k], depth + 1);
    return out;
  }
  function unmarshal(v) {
    if (Array.isArray(v)) return v.map(unmarshal);
    if (v !== null && typeof v === 'object') {
      if ('$ref' in v) {
        const o = refs.get(v.$ref);
        return v.$member ? o[v.$member].bind(o) : o;
      }
      if ('$error' in v) return new Error(v.$error);
      const out = {};
      for (const k of Object.keys(v)) out[k] = unmarshal(v[k]);
      return out;
    }
    return v;
  }
  function text(a) {
    if (typeof a === 'string') return a;
    if (a instanceof Error) return String(a);
    try { const j = JSON.stringify(a); return j === undefined ? String(a) : j; } catch (e) { return String(a); }
  }
  function report(source, severity, message) {
    try { handlers.sciterConsole.postMessage(JSON.stringify({ source, severity, text: message })); } catch (e) {}
  }
  // Messages name the page's window; the engine tells the page its id as
  // the document starts, and messages wait for it.
  let identify;
  const identified = new Promise(resolve => { identify = resolve; });
  function callHost(asset, method, argc, args) {
    if (args.length !== argc)
      return Promise.reject(new Error(asset + '.' + method + ': ' + argc + ' argument(s) expected, ' +
                                      args.length + ' given'));
    let marshalled;
    try { marshalled = marshal(args, 0); } catch (e) { return Promise.reject(e); }
    return identified.then(window => handlers.sciterCall.postMessage(
        JSON.stringify({ window, asset, method, args: marshalled }))).then(reply => {
      const r = JSON.parse(reply);
      if ('error' in r) throw new Error(r.error);
      return unmarshal(r.value);
    });
  }
  const host = (op, data) => identified.then(window =>
      handlers.sciterWindow.postMessage(JSON.stringify(Object.assign({ op, window }, data || {}))));
  const bridge = {
    invoke(id, member, args) {
      const o = refs.get(id);
      if (o === undefined) throw new Error('the script object is gone');
      const f = member ? o[member] : o;
      if (typeof f !== 'function') throw new Error((member || 'value') + ' is not a function');
      const r = marshal(f.apply(member ? o : undefined, unmarshal(args)), 0);
      return JSON.stringify(r === undefined ? null : r);
    },
    release(id) { refs.delete(id); },
    defineInterface(name, methods) {
      const object = {};
      for (const [method, argc] of methods)
        object[method] = (...args) => callHost(name, method, argc, args);
      Object.defineProperty(win, name, { value: Object.freeze(object), enumerable: true });
    }
  };
  let windowId = 0;
  bridge.identify = id => {
    if (windowId === 0 && id > 0) {
      windowId = id;
      identify(id);
    }
  };
  Object.defineProperty(window, '__sciter', { value: bridge });
  if (window.__sciterWindowId) bridge.identify(window.__sciterWindowId);

  // Windows this page opens: popups, dialogs and modal dialogs. The name of
  // the window carries its kind and placement to the engine; parameters and
  // the result pass between the two pages directly (same origin).
  const children = new Map();
  let nextChild = 1;
  function openWindow(kind, o) {
    o = o || {};
    if (!o.url) return null;
    const placement = o.alignment !== undefined ? o.alignment : (o.align !== undefined ? o.align : 0);
    const name = ['sciter', Date.now().toString(36) + '-' + nextChild++, kind, placement | 0,
                  o.topmost ? 1 : 0, o.state === 4 ? 1 : 0].join(':');
    let resolve;
    const closed = new Promise(r => { resolve = r; });
    children.set(name, { parameters: o.parameters, resolve });
    const features = (o.width > 0 && o.height > 0) ? 'width=' + (o.width | 0) + ',height=' + (o.height | 0) : 'popup';
    const w = window.open(new URL(o.url, location.href).href, name, features);
    if (!w) {
      children.delete(name);
      throw new Error('cannot open ' + o.url);
    }
    return {
      window: w,
      closed,
      get document() { return w.document; },
      close(result) { try { w.Window.this.close(result); } catch (e) { w.close(); } }
    };
  }
  bridge.parametersFor = name => { const c = children.get(name); return c ? c.parameters : undefined; };
  bridge.childClosed = (name, text) => {
    const c = children.get(name);
    if (!c) return;
    children.delete(name);
    c.resolve(text === undefined ? null : JSON.parse(text));
  };
  let closed = false;
  const listeners = { close: [] };
  function closing(result) {
    if (closed) return;
    closed = true;
    for (const f of listeners.close.slice()) {
      try { f({ type: 'close', result }); } catch (e) { report(3, 2, 'uncaught ' + String(e)); }
    }
    try {
      if (window.opener && window.opener.__sciter)
        window.opener.__sciter.childClosed(window.name, JSON.stringify(result === undefined ? null : result));
    } catch (e) {}
  }
  bridge.closing = () => closing(null);

  let state = 0;
  let topmost = false;
  const win = {
    close(result) { closing(result); host('close'); },
    get caption() { return document.title; },
    set caption(t) { document.title = translateText(String(t)); },
    get state() { return state; },
    set state(s) { state = s; host('state', { state: s }); },
    get isTopmost() { return topmost; },
    set isTopmost(on) { topmost = !!on; host('topmost', { on: topmost }); },
    get parameters() {
      try { return window.opener ? window.opener.__sciter.parametersFor(window.name) : undefined; }
      catch (e) { return undefined; }
    },
    popup(o) { return openWindow('popup', o); },
    dialog(o) { return openWindow('dialog', o); },
    modal(o) { try { return openWindow('modal', o).closed; } catch (e) { return Promise.reject(e); } },
    addEventListener(type, f) { if (listeners[type]) listeners[type].push(f); },
    removeEventListener(type, f) {
      if (listeners[type]) listeners[type] = listeners[type].filter(g => g !== f);
    },
    on(type, f) { this.addEventListener(type, f); return this; },
  };
  Window.this = win;
  // A window opened by openWindow tells the engine its kind and placement.
  if (window.opener && window.name.startsWith('sciter:')) {
    const [, , kind, placement, top, hidden] = window.name.split(':');
    topmost = top === '1';
    host('setup', { kind, placement: placement | 0, topmost, hidden: hidden === '1' });
  }
  // <html window-frame="transparent">: the window has no frame. This script
  // runs once the root element is there, with the attributes the parser
  // gave it.
  const frame = document.documentElement ? document.documentElement.getAttribute('window-frame') : null;
  if (frame) host('frame', { frame });

  // The engine's style sheet gives the root element the white page
  // background unless the page sets one. A background of the body alone is
  // the whole canvas's, as CSS propagates it: the root then keeps none
  // (attribute "sciter-body-background", which the style sheet names).
  function markBodyBackground() {
    if (!document.body) return;
    const style = getComputedStyle(document.body);
    const colour = style.backgroundColor;
    const clear = colour === 'transparent' || /^rgba\(.*,\s*0\)$/.test(colour) || /\/\s*0\)$/.test(colour);
    document.documentElement.toggleAttribute('sciter-body-background',
                                             style.backgroundImage !== 'none' || !clear);
  }
  document.addEventListener('DOMContentLoaded', markBodyBackground);
  window.addEventListener('load', markBodyBackground);

  Window.WINDOW_SHOWN = 1;
  Window.WINDOW_MINIMIZED = 2;
  Window.WINDOW_MAXIMIZED = 3;
  Window.WINDOW_HIDDEN = 4;

  // The system: environment, current directory and files, as far as the
  // program's script runtime features allow (the engine answers for them).
  const system = window.__sciterSystem || { features: 0, env: {}, cwd: '' };
  const sysCall = (method, args) => callHost('@sys', method, args.length, args);
  Object.defineProperty(window, 'sys', { value: Object.freeze({
    getenv(name) { return Object.prototype.hasOwnProperty.call(system.env, name) ? system.env[name] : undefined; },
    cwd() { return system.cwd; },
    fs: Object.freeze({
      readFile(path) { return sysCall('readFile', [String(path)]); },
      writeFile(path, text) { return sysCall('writeFile', [String(path), String(text)]); },
      rename(from, to) { return sysCall('rename', [String(from), String(to)]); },
    }),
  }) });

  // Translation: the text of h1, caption, p, label and span elements whose
  // whole text is a key of the table becomes its entry; an entry that is a
  // function is called with the element's children and gives the text.
  let table = null;
  const translated = new WeakSet();
  function translateText(text) {
    if (table && Object.prototype.hasOwnProperty.call(table, text) && typeof table[text] === 'string')
      return table[text];
    return text;
  }
  function translateElement(e) {
    if (!table || translated.has(e)) return;
    // The key is the element's own text, without that of its children.
    let own = '';
    e.childNodes.forEach(n => { if (n.nodeType === 3) own += n.nodeValue; });
    const key = own.trim() || e.textContent.trim();
    if (!Object.prototype.hasOwnProperty.call(table, key)) return;
    const entry = table[key];
    const text = typeof entry === 'function' ? entry(Array.from(e.children), e) : entry;
    if (typeof text === 'string') {
      translated.add(e);
      e.textContent = text;
    }
  }
  const translatable = 'h1, caption, p, label, span';
  function translateTree(root) {
    if (!table || !root.querySelectorAll) return;
    if (root.matches && root.matches(translatable)) translateElement(root);
    root.querySelectorAll(translatable).forEach(translateElement);
  }
  bridge.setTranslation = t => {
    table = t && typeof t === 'object' ? t : null;
    if (document.documentElement) translateTree(document.documentElement);
    if (document.title) document.title = translateText(document.title);
  };
  new MutationObserver(records => {
    for (const r of records) r.addedNodes.forEach(n => { if (n.nodeType === 1) translateTree(n); });
  }).observe(document, { childList: true, subtree: true });
  Window.translation = t => bridge.setTranslation(t);

  // List selection: in an element with the attribute behavior="select" (or
  // the style --behavior: select), a click on one of its options selects it
  // (class and attribute "selected"), sets the list's value (the option's
  // attribute "value", else its text) and raises a bubbling "change" on the
  // list. Options are option elements or elements of role "option" (the
  // engine draws option elements only inside a select).
  function selectList(e) {
    for (let n = e; n && n.nodeType === 1; n = n.parentElement) {
      if (n.getAttribute('behavior') === 'select') return n;
      if (getComputedStyle(n).getPropertyValue('--behavior').trim() === 'select') return n;
    }
    return null;
  }
  document.addEventListener('click', ev => {
    const option = ev.target && ev.target.closest ? ev.target.closest('option, [role=option]') : null;
    if (!option) return;
    const list = selectList(option.parentElement);
    if (!list || list.contains(option) === false) return;
    list.querySelectorAll('option, [role=option]').forEach(o => {
      if (o !== option) { o.classList.remove('selected'); o.removeAttribute('selected'); }
    });
    option.classList.add('selected');
    option.setAttribute('selected', '');
    list.value = option.getAttribute('value') !== null ? option.getAttribute('value') : option.textContent;
    list.dispatchEvent(new Event('change', { bubbles: true }));
  }, true);

  // Wheel notches and presses and releases of the pointer's buttons that
  // this document has taken, counted before any handler of the page's sees
  // them: the engine hands on the input given after one only once the page
  // has it (WebKit sends each kind through a queue of its own). One that no
  // document takes (the page was replaced meanwhile) is given up on after a
  // while.
  const taken = { wheel: 0, mousedown: 0, mouseup: 0 };
  const takenWaiters = { wheel: [], mousedown: [], mouseup: [] };
  const said = { wheel: 'a wheel notch', mousedown: 'a press of a button', mouseup: 'a release of a button' };
  for (const kind of Object.keys(taken)) {
    window.addEventListener(kind, e => {
      if (kind !== 'wheel' && !(e.button >= 0 && e.button <= 2)) return;
      taken[kind]++;
      const waiters = takenWaiters[kind];
      while (waiters.length && waiters[0].count <= taken[kind]) waiters.shift().resolve(true);
    }, { capture: true, passive: true });
  }
  bridge.inputTaken = (kind, count) => {
    if (!(kind in taken) || taken[kind] >= count) return true;
    return new Promise(resolve => {
      takenWaiters[kind].push({ count, resolve });
      setTimeout(() => {
        const waiters = takenWaiters[kind];
        const i = waiters.findIndex(w => w.resolve === resolve);
        if (i < 0) return;
        waiters.splice(i, 1);
        report(3, 1, said[kind] + ' did not reach the page');
        resolve(false);
      }, 2000);
    });
  };

  Object.freeze(bridge);

  const severities = { log: 0, info: 0, debug: 0, warn: 1, error: 2 };
  for (const name of Object.keys(severities)) {
    console[name] = function (...args) { report(3, severities[name], args.map(text).join(' ')); };
  }
  window.addEventListener('error', e => {
    const where = e.filename ? ' (' + e.filename + ':' + e.lineno + ')' : '';
    report(3, 2, 'uncaught ' + (e.error ? String(e.error) : e.message) + where);
  });
  window.addEventListener('unhandledrejection', e => {
    const r = e.reason;
    report(3, 2, 'unhandled rejection ' + (r instanceof Error ? String(r) : text(r)));
  });
})();
)JS";
}

} // namespace sciter_engine

// The runtime injected into every page before its own scripts: Window.this,
// the bridge that carries values between the page and the program, the
// console, and the report of uncaught errors.
#include "engine.h"

namespace sciter_engine {

const char* runtimeScript() {
    return R"JS((function () {
  'use strict';
  if (window.__sciter) return;
  const handlers = window.webkit.messageHandlers;
  const refs = new Map();
  let nextRef = 1;
  function keep(v) { const id = nextRef++; refs.set(id, v); return id; }
  // Values to the program: plain data is copied; functions, and objects
  // that carry functions, stay in the page and travel as references.
  function marshal(v, depth) {
    if (v === undefined) return null;
    if (typeof v === 'function') return { $ref: keep(v) };
    if (v instanceof Error) return { $error: String(v.message) };
    if (depth > 32) return null;
    if (Array.isArray(v)) return v.map(x => marshal(x, depth + 1));
    if (v !== null && typeof v === 'object') {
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
    return v;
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
  function callHost(asset, method, argc, args) {
    if (args.length !== argc)
      return Promise.reject(new Error(asset + '.' + method + ': ' + argc + ' argument(s) expected, ' +
                                      args.length + ' given'));
    const message = JSON.stringify({ asset, method, args: marshal(args, 0) });
    return handlers.sciterCall.postMessage(message).then(reply => {
      const r = JSON.parse(reply);
      if ('error' in r) throw new Error(r.error);
      return unmarshal(r.value);
    });
  }
  const host = (op, data) => handlers.sciterWindow.postMessage(JSON.stringify(Object.assign({ op }, data || {})));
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
  Object.defineProperty(window, '__sciter', { value: Object.freeze(bridge) });

  let state = 0;
  const win = {
    close(result) { host('close', { result: marshal(result, 0) }); },
    get caption() { return document.title; },
    set caption(t) { document.title = String(t); },
    get state() { return state; },
    set state(s) { state = s; host('state', { state: s }); },
  };
  Window.this = win;
  Window.WINDOW_SHOWN = 1;
  Window.WINDOW_MINIMIZED = 2;
  Window.WINDOW_MAXIMIZED = 3;
  Window.WINDOW_HIDDEN = 4;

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

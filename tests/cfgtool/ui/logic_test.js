// The quick-tool pages' logic outside the engine: the actions, the menu
// file's rules and its save, the sectors of the radial menu and the choice
// of the language table. Run with `node --test`.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const ui = process.env.QUICKTOOL_PAGES || path.join(__dirname, '../../../cfgtool/ui');
const logged = [];
globalThis.console = Object.assign(Object.create(console), { log: (...a) => logged.push(a.join(' ')) });
const util = require(path.join(ui, 'util.js'));
const pizza = require(path.join(ui, 'pizza.js'));

const DISABLED = { name: 'disabled', leftturn: { type: 'disabled' }, rightturn: { type: 'disabled' } };
const scroll = { type: 'scroll-up', keystroke: null };
const keystroke = { type: 'keystroke', keystroke: '{"keyinput":"{KeyA}","modifiers":[]}' };

test('normalizeAction', () => {
  const cases = [
    ['no action', undefined, { type: 'disabled' }],
    ['null', null, { type: 'disabled' }],
    ['keystroke without keystroke', { type: 'keystroke' }, { type: 'disabled' }],
    ['keystroke with null keystroke', { type: 'keystroke', keystroke: null }, { type: 'disabled' }],
    ['keystroke with empty keystroke', { type: 'keystroke', keystroke: '' }, { type: 'disabled' }],
    ['keystroke kept', keystroke, keystroke],
    ['scroll kept', scroll, scroll],
    ['unknown type kept (the host ignores it)', { type: 'jump' }, { type: 'jump' }],
  ];
  for (const [name, action, expected] of cases)
    assert.deepEqual(util.normalizeAction(action), expected, name);
});

// A working menu file of eight items, item k named "item k".
function eightItems() {
  return Array.from({ length: 8 }, (_, k) => ({ name: 'item ' + k, leftturn: scroll, rightturn: keystroke }));
}

function withFiles(files) {
  const calls = [];
  globalThis.sys = {
    cwd: () => '/work',
    fs: {
      async readFile(name) {
        calls.push(['read', name]);
        if (!(name in files)) throw new Error('no such file ' + name);
        return files[name];
      },
      async writeFile(name, text) {
        calls.push(['write', name]);
        if (files.failWrite) throw new Error('disk full');
        files[name] = text;
      },
      async rename(from, to) {
        calls.push(['rename', from, to]);
        files[to] = files[from];
        delete files[from];
      },
    },
  };
  return calls;
}

test('loadPizzaConfig', async () => {
  const allDisabled = Array.from({ length: 8 }, () => DISABLED);
  const cases = [
    { name: 'missing file', file: undefined, selected: 1, settings: allDisabled, log: 'load config failed' },
    { name: 'broken JSON', file: '{"settings": [', selected: 1, settings: allDisabled, log: 'load config failed' },
    { name: 'not an object', file: '[1,2,3]', selected: 1, settings: allDisabled },
    { name: 'seven items', file: { selected: 2, settings: eightItems().slice(0, 7) }, selected: 2,
      settings: allDisabled },
    { name: 'nine items', file: { selected: 2, settings: eightItems().concat(eightItems()[0]) }, selected: 2,
      settings: allDisabled },
    { name: 'selected 9 of 8', file: { selected: 9, settings: eightItems() }, selected: 1 },
    { name: 'selected 0', file: { selected: 0, settings: eightItems() }, selected: 1 },
    { name: 'selected negative', file: { selected: -3, settings: eightItems() }, selected: 1 },
    { name: 'selected missing', file: { settings: eightItems() }, selected: 1 },
    { name: 'selected as text', file: { selected: '3', settings: eightItems() }, selected: 1 },
    { name: 'selected 8', file: { selected: 8, settings: eightItems() }, selected: 8 },
  ];
  for (const c of cases) {
    const files = {};
    if (c.file !== undefined)
      files['/work/pizza-config.json'] = typeof c.file === 'string' ? c.file : JSON.stringify(c.file);
    withFiles(files);
    logged.length = 0;
    const config = await util.loadPizzaConfig('/work/pizza-config.json');
    assert.equal(config.selected, c.selected, c.name);
    assert.equal(config.settings.length, 8, c.name);
    if (c.settings)
      assert.deepEqual(config.settings, c.settings, c.name);
    if (c.log)
      assert.ok(logged.some(l => l.includes(c.log)), c.name + ': ' + logged.join('|'));
  }
});

test('loadPizzaConfig normalises each item', async () => {
  const settings = eightItems();
  settings[0] = {};
  settings[1] = { name: '' };
  settings[2] = { name: 'no actions' };
  settings[3] = { name: 'keystroke', leftturn: { type: 'keystroke' }, rightturn: keystroke };
  settings[4] = null;
  withFiles({ 'm.json': JSON.stringify({ name: 'Pizza', version: '0.1.0', selected: 3, settings }) });
  const config = await util.loadPizzaConfig('m.json');
  assert.deepEqual(config.settings[0], DISABLED, 'empty item');
  assert.deepEqual(config.settings[1], DISABLED, 'empty name');
  assert.deepEqual(config.settings[2], { name: 'no actions', leftturn: { type: 'disabled' },
                                         rightturn: { type: 'disabled' } });
  assert.deepEqual(config.settings[3], { name: 'keystroke', leftturn: { type: 'disabled' }, rightturn: keystroke });
  assert.deepEqual(config.settings[4], DISABLED, 'null item');
  assert.deepEqual(config.settings[5], { name: 'item 5', leftturn: scroll, rightturn: keystroke });
  assert.equal(config.selected, 3);
});

test('savePizzaConfig writes beside the menu file and renames over it', async () => {
  const config = { name: 'Pizza', version: '0.1.0', selected: 1, settings: eightItems() };
  const files = { '/work/pizza-config.json': 'old' };
  const calls = withFiles(files);
  await util.savePizzaConfig('/work/pizza-config.json', config);
  assert.deepEqual(calls, [['write', '/work/pizza-config.json.tmp'],
                           ['rename', '/work/pizza-config.json.tmp', '/work/pizza-config.json']]);
  const text = files['/work/pizza-config.json'];
  assert.equal(text, JSON.stringify(config, null, 4));
  assert.match(text, /^\{\n {4}"name": "Pizza",\n {4}"version": "0.1.0",\n {4}"selected": 1,\n {4}"settings": \[\n {8}\{/);

  // A write that fails leaves the old menu file as it was.
  const failing = { '/work/pizza-config.json': 'old', failWrite: true };
  const failedCalls = withFiles(failing);
  logged.length = 0;
  await util.savePizzaConfig('/work/pizza-config.json', config);
  assert.equal(failing['/work/pizza-config.json'], 'old');
  assert.ok(!failedCalls.some(c => c[0] === 'rename'));
  assert.ok(logged.some(l => l.includes('save config failed, error: Error: disk full')), logged.join('|'));
});

test('getPieIndex: the sector under a point', () => {
  const at = (deg, dist) => [250 + Math.cos(deg * Math.PI / 180) * dist, 250 + Math.sin(deg * Math.PI / 180) * dist];
  const cases = [
    ['just below the x axis, right', ...at(1, 100), 0],
    ['sector 1 (down-right)', ...at(60, 200), 1],
    ['straight down', ...at(90, 100), 2],
    ['straight left', ...at(180, 100), 4],
    ['just above the x axis, right', ...at(359, 100), 7],
    ['up (negative angle)', ...at(-90, 100), 6],
    ['the centre', 250, 250, 0],
    ['on the rim', 500, 250, -1],
    ['outside the circle, in the box corner', 10, 10, -1],
  ];
  for (const [name, x, y, expected] of cases)
    assert.equal(pizza.pieIndexAt(x, y, 500, 500, 8), expected, name);
  // Option i + 1's box centre lies in sector i.
  const options = [[355, 260], [260, 370], [140, 370], [35, 260], [35, 150], [140, 50], [260, 50], [355, 150]];
  options.forEach(([left, top], i) => assert.equal(pizza.pieIndexAt(left + 50, top + 40, 500, 500, 8), i, 'option ' + (i + 1)));
  // A box that is not square: the circle of the smaller side.
  assert.equal(pizza.pieIndexAt(50, 150, 600, 300, 8), -1);
  assert.equal(pizza.pieIndexAt(300, 250, 600, 300, 8), 2);
});

test('turn: one sector on, and the pointer put inside it', () => {
  const cases = [
    ['clockwise from none', -1, 1, 1],
    ['counterclockwise from none', -1, 2, 7],
    ['clockwise from 7 wraps', 7, 1, 0],
    ['counterclockwise from 0 wraps', 0, 2, 7],
    ['any other direction is counterclockwise', 3, 0, 2],
    ['clockwise from 3', 3, 1, 4],
  ];
  for (const [name, from, direction, expected] of cases)
    assert.equal(pizza.turnIndex(from, direction, 8), expected, name);
  for (const n of [3, 8, 12]) {
    for (let i = 0; i < n; ++i) {
      const p = pizza.pointInSector(i, n, 500, 400);
      assert.equal(pizza.pieIndexAt(p.x, p.y, 500, 400, n), i, `sector ${i} of ${n}`);
    }
  }
});

test('hover colour stops', () => {
  assert.deepEqual(pizza.colourStops('0 #3282F6, 0.95 #FFF, 1.0 #FFF'), [[0, '#3282F6'], [0.95, '#FFF'], [1, '#FFF']]);
  assert.deepEqual(pizza.colourStops(' 2 red, x blue, 0.5 '), []);
});

// i18n.js in a context of its own, with the archive's tables as `tables`.
async function tableChosen(locale, language, tables) {
  const fetched = [];
  let installed;
  const context = vm.createContext({
    URL,
    document: { baseURI: 'this://app/main.htm' },
    sys: { getenv: name => ({ SCITER_USER_LOCALE_NAME: locale, SCITER_USER_LANGUAGE_NAME: language })[name] },
    p: () => {},
    Window: { translation: t => { installed = t; } },
    fetch: async url => {
      const name = String(url).replace('this://app/', '');
      fetched.push(name);
      const text = tables[name];
      return { ok: text !== undefined, text: async () => text };
    },
  });
  vm.runInContext(fs.readFileSync(path.join(ui, 'i18n.js'), 'utf8'), context);
  await vm.runInContext('i18nReady', context);
  return { fetched, installed, tr: vm.runInContext('tr', context) };
}

test('the language table of a locale, whatever its case', async () => {
  const tables = {
    'langs/de-de.js': '{ "OK": "OK-de-de" }',
    'langs/de.js': '{ "OK": "OK-de" }',
    'langs/es-es_tradnl.js': '{ "OK": "OK-es" }',
    'langs/zh-hk.js': '{ "OK": "OK-zh-hk" }',
    'langs/zh.js': '{ "OK": "OK-zh" }',
    'langs/ja.js': '{ "OK": "OK-ja", "Keys": function (children) { return "Keys-ja"; } }',
  };
  const cases = [
    ['de-DE', 'de', 'OK-de-de'],
    ['DE-de', 'de', 'OK-de-de'],
    ['de-AT', 'de', 'OK-de'],
    ['es-ES_tradnl', 'es', 'OK-es'],
    ['zh-Hant', 'zh', 'OK-zh-hk'],
    ['zh-CN', 'zh', 'OK-zh'],
    ['ja-JP', 'ja', 'OK-ja'],
    ['fr-FR', 'fr', 'OK'],
    ['../../etc/x', 'xx', 'OK'],
    [undefined, undefined, 'OK'],
  ];
  for (const [locale, language, expected] of cases) {
    const r = await tableChosen(locale, language, tables);
    assert.equal(r.tr('OK'), expected, `${locale} ${language}: fetched ${r.fetched}`);
    assert.ok(r.installed && typeof r.installed === 'object', 'a table is always installed');
    assert.ok(r.fetched.every(f => /^langs\/[a-z0-9_-]+\.js$/.test(f)), r.fetched.join());
  }
  const ja = await tableChosen('ja-JP', 'ja', tables);
  assert.equal(ja.tr('Keys'), 'Keys-ja', 'a function entry gives the text');
  assert.equal(ja.tr('Cancel'), 'Cancel', 'a text without an entry stays');
});

// The pages load only files of the archive (lodash.js is put beside them
// by the build), and only util.js touches files, those of the menu.
test('pages load nothing from outside the archive', () => {
  const files = fs.readdirSync(ui);
  for (const page of files.filter(f => f.endsWith('.htm'))) {
    const text = fs.readFileSync(path.join(ui, page), 'utf8');
    const refs = [...text.matchAll(/\b(?:src|href)\s*=\s*["']([^"']*)["']/gi)].map(m => m[1]);
    for (const ref of refs) {
      assert.match(ref, /^[a-z0-9_-]+(\/[a-z0-9_-]+)*\.[a-z]+$/i, `${page}: ${ref} is not a path inside the archive`);
      assert.ok(files.includes(ref) || ref === 'lodash.js', `${page}: ${ref} is not in the archive`);
    }
    assert.doesNotMatch(text, /\bimport\s*\(|\bfetch\s*\(|sys\.fs\./, `${page} loads or reaches files itself`);
  }
  for (const script of files.filter(f => f.endsWith('.js') && f !== 'util.js'))
    assert.doesNotMatch(fs.readFileSync(path.join(ui, script), 'utf8'), /sys\.fs\./, `${script} reaches files`);
});

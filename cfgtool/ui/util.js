// Helpers shared by the quick-tool pages: the log line, the actions and the
// menu file "pizza-config.json" of the working folder.
'use strict';

// The menu file's name: the working folder joined with "/pizza-config.json".
function menuFileName() {
  return sys.cwd() + '/pizza-config.json';
}

// Writes the arguments to the console after the local time (h:m:s:ms).
function p(...args) {
  const t = new Date();
  console.log([t.getHours(), t.getMinutes(), t.getSeconds(), t.getMilliseconds()].join(':'), ...args);
}

// No action, or a keystroke action without a keystroke, does nothing.
function normalizeAction(action) {
  if (!action)
    return { type: 'disabled' };
  if (action.type === 'keystroke' && !action.keystroke)
    return { type: 'disabled' };
  return action;
}

const MENU_ITEMS = 8;

function disabledItem() {
  return { name: 'disabled', leftturn: { type: 'disabled' }, rightturn: { type: 'disabled' } };
}

// The menu configuration made of a parsed menu file (null when there was
// none): always eight items, each with a name and two actions, and a
// selection among them.
function pizzaConfigFrom(parsed) {
  const config = parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed)
                     ? parsed
                     : { name: 'Pizza', version: '0.1.0', selected: 1 };
  if (!Array.isArray(config.settings) || config.settings.length !== MENU_ITEMS)
    config.settings = Array.from({ length: MENU_ITEMS }, () => ({}));
  const selected = config.selected;
  if (typeof selected !== 'number' || !(selected >= 1 && selected <= config.settings.length))
    config.selected = 1;
  config.settings = config.settings.map(item => {
    if (item === null || typeof item !== 'object' || !item.name)
      return disabledItem();
    return { name: String(item.name), leftturn: normalizeAction(item.leftturn),
             rightturn: normalizeAction(item.rightturn) };
  });
  return config;
}

// Reads the menu file; a missing or broken one gives eight disabled items.
async function loadPizzaConfig(name) {
  p('loading ' + name);
  let parsed = null;
  try {
    parsed = JSON.parse(await sys.fs.readFile(name));
  } catch (e) {
    p('load config failed, error: ' + e);
    parsed = null;
  }
  return pizzaConfigFrom(parsed);
}

// The text of a menu file: four blanks of indentation, members in order.
function pizzaConfigText(config) {
  return JSON.stringify(config, null, 4);
}

// Writes the menu file whole or not at all: the text goes to a file beside
// it, which then replaces it, so a failed write leaves the old menu.
async function savePizzaConfig(name, config) {
  p('saving ' + name);
  try {
    const temporary = name + '.tmp';
    await sys.fs.writeFile(temporary, pizzaConfigText(config));
    await sys.fs.rename(temporary, name);
  } catch (e) {
    p('save config failed, error: ' + e);
  }
}

if (typeof module !== 'undefined')
  module.exports = { normalizeAction, pizzaConfigFrom, pizzaConfigText, loadPizzaConfig, savePizzaConfig };

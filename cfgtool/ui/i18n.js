// The pages' language: the table of the user's locale (else of the
// language) from "langs/", handed to the engine's translation hooks.
// `tr(text)` translates a text the page sets itself; `i18nReady` settles
// once the table is in place.
'use strict';

let translationTable = {};

// Table names are lower case; the Traditional Chinese choice (zh-Hant) has
// the Hong Kong table.
function tableNameOf(name) {
  const lower = String(name || '').toLowerCase();
  if (lower === 'zh-hant' || lower.startsWith('zh-hant-'))
    return 'zh-hk';
  return /^[a-z0-9_-]+$/.test(lower) ? lower : null;
}

async function readTable(name) {
  if (!name)
    return null;
  let text = '';
  try {
    const answer = await fetch(new URL('langs/' + name + '.js', document.baseURI));
    text = answer.ok ? await answer.text() : '';
  } catch (e) {
    text = '';
  }
  if (!text)
    return null;
  const table = (0, eval)('(' + text + '\n)');
  return table !== null && typeof table === 'object' ? table : null;
}

function tr(text) {
  const entry = Object.prototype.hasOwnProperty.call(translationTable, text) ? translationTable[text] : undefined;
  if (typeof entry === 'string')
    return entry;
  if (typeof entry === 'function') {
    const made = entry([]);
    if (typeof made === 'string' && made)
      return made;
  }
  return text;
}

const i18nReady = (async () => {
  const locale = sys.getenv('SCITER_USER_LOCALE_NAME') || 'en-US';
  const language = sys.getenv('SCITER_USER_LANGUAGE_NAME') || 'en';
  p('locale ' + locale + ', language ' + language);
  let table = null;
  for (const name of [tableNameOf(locale), tableNameOf(language)]) {
    try {
      table = await readTable(name);
    } catch (e) {
      p('language table ' + name + ' failed: ' + e);
      table = null;
    }
    if (table)
      break;
  }
  translationTable = table || {};
  Window.translation(translationTable);
})();

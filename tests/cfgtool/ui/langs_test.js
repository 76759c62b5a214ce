// The quick-tool pages' language tables (node langs_test.js FOLDER).
//
// i18n.js evaluates a table's text and uses the result as the table: each
// file must evaluate, with no globals to lean on, to an object that maps
// exactly the pages' 29 texts to non-empty texts of its language. English
// maps each text to itself; every other table is a real translation: no
// table repeats another, a language written in its own script has no
// English left in it, and a text that opens a dialog keeps its ellipsis.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const vm = require('node:vm');

const folder = process.argv[2];

const texts = [
    'Select the item and change the settings ...', 'Quick Tool Configuration Window', 'Disabled',
    'Mouse Left Click', 'Mouse Right Click', 'Mouse Middle Click', 'Mouse Scroll Up',
    'Mouse Scroll Down', 'Keystroke ...', 'Keystroke', 'Action Select', 'Name',
    'Left-turn Function', 'Right-turn Function', 'OK', 'Accept', 'Cancel', 'Keys', 'Modifiers',
    'Delete', 'Clear', 'Left Control', 'Left Alt', 'Left Shift', 'Left Win', 'Right Control',
    'Right Alt', 'Right Shift', 'Right Win',
];

// Each table and, for a language not written in Latin letters, the script
// every translated text shows ("OK" may stay as it is).
const tables = {
    'ar-sa': /\p{Script=Arabic}/u,
    'de-de': null,
    'en': null,
    'es-es_tradnl': null,
    'fr-fr': null,
    'it-it': null,
    'ja': /[\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Han}]/u,
    'ko': /\p{Script=Hangul}/u,
    'pl': null,
    'pt': null,
    'ru': /\p{Script=Cyrillic}/u,
    'tr-tr': null,
    'uk-ua': /\p{Script=Cyrillic}/u,
    'vi-vn': null,
    'zh-hk': /\p{Script=Han}/u,
    'zh': /\p{Script=Han}/u,
};

function load(name) {
    const text = fs.readFileSync(path.join(folder, name + '.js'), 'utf8');
    return vm.runInNewContext(text, {}, {filename: name + '.js'});
}

test('the folder holds exactly the sixteen tables', () => {
    const names = fs.readdirSync(folder).sort();
    assert.deepEqual(names, Object.keys(tables).map((name) => name + '.js').sort());
});

for (const [name, script] of Object.entries(tables)) {
    test(`${name}: maps the 29 texts to texts of its language`, () => {
        const table = load(name);
        assert.equal(Object.prototype.toString.call(table), '[object Object]',
                     'the file does not evaluate to an object');
        const keys = Object.keys(table);
        assert.deepEqual(texts.filter((text) => !keys.includes(text)), [], 'texts missing');
        assert.deepEqual(keys.filter((key) => !texts.includes(key)), [], 'keys that are no text');
        for (const text of texts) {
            const value = table[text];
            assert.equal(typeof value, 'string', text);
            assert.notEqual(value.trim(), '', text);
            if (name === 'en') {
                assert.equal(value, text);
                continue;
            }
            if (text.endsWith('...'))
                assert.match(value, /(\.\.\.|…)$/, `${text}: the ellipsis is lost`);
            if (script && value !== 'OK')
                assert.match(value, script, `${text}: "${value}" is not translated`);
        }
    });
}

test('no two tables are the same', () => {
    const loaded = Object.keys(tables).map((name) => {
        const table = load(name);
        return [name, JSON.stringify(texts.map((text) => table[text]))];
    });
    for (let i = 0; i < loaded.length; ++i) {
        for (let j = i + 1; j < loaded.length; ++j)
            assert.notEqual(loaded[i][1], loaded[j][1], `${loaded[i][0]} repeats ${loaded[j][0]}`);
    }
});
